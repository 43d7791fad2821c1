// The events a player reports to the controller. Each event is created whole by the player's
// thread, handed over through the event queue and then only read: safe to read from any thread.
#pragma once

#include <memory>
#include <string>

#include "ostrel/player/player.h"

namespace ostrel::player {

class Event {
 public:
  virtual ~Event() = default;
  // The player that reported the event; it outlives the event.
  const player::Player* Player() const { return player_; }
  virtual std::string String() const = 0;
  const player::Time& Time() const { return time_; }

 protected:
  Event(const player::Player* p, player::Time t) : player_(p), time_(std::move(t)) {}

 private:
  const player::Player* player_;
  player::Time time_;
};

// "connected player=%s time=%s"
class ConnectedEvent final : public Event {
 public:
  ConnectedEvent(const player::Player* p, player::Time t) : Event(p, std::move(t)) {}
  std::string String() const override;
};

// "disconnected player=%s time=%s"
class DisconnectedEvent final : public Event {
 public:
  DisconnectedEvent(const player::Player* p, player::Time t) : Event(p, std::move(t)) {}
  std::string String() const override;
};

// A track started playing.
class PlayEvent final : public Event {
 public:
  PlayEvent(const player::Player* p, player::Time t, std::shared_ptr<const player::Track> track)
      : Event(p, std::move(t)), Track(std::move(track)) {}
  std::string String() const override;
  std::shared_ptr<const player::Track> Track;
};

// "status player=%s time=%s status=%s"
class StatusEvent final : public Event {
 public:
  StatusEvent(const player::Player* p, player::Time t, std::shared_ptr<const player::Status> s)
      : Event(p, std::move(t)), Status(std::move(s)) {}
  std::string String() const override;
  std::shared_ptr<const player::Status> Status;
};

}  // namespace ostrel::player
