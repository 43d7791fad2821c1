// The Volumio player: a Volumio system is followed through the MPD server it runs, so this is
// the MPD player under another name, type and presence test. Thread-safe as the MPD player is:
// every call goes to the wrapped one, whose threads, queues and events it uses unchanged.
#pragma once

#include <memory>
#include <string>

#include "ostrel/config/config.h"
#include "ostrel/player/mpd/player.h"
#include "ostrel/player/player.h"
#include "platform/error/error.h"

namespace ostrel::player::volumio {

class Player final : public player::Player {
 public:
  // A player for the block's Host and Password; fails as the MPD player's New does.
  static platform::Result<std::unique_ptr<Player>> New(const config::Player& block);

  // The events are the MPD player's: their Player is the wrapped MPD player, which has no name.
  platform::Result<platform::sync::Chan<EventPtr>> Events() override { return mpd_->Events(); }
  platform::Status Halt() override { return mpd_->Halt(); }
  std::string Name() const override { return "Volumio"; }
  platform::Status Next() override { return mpd_->Next(); }
  platform::Status Pause() override { return mpd_->Pause(); }
  platform::Status Play() override { return mpd_->Play(); }
  platform::Status Previous() override { return mpd_->Previous(); }
  platform::Status Seek(Duration position) override { return mpd_->Seek(position); }
  std::shared_ptr<const player::Status> Status() const override { return mpd_->Status(); }
  std::string Type() const override { return "volumio"; }
  void Request(Action action) override { mpd_->Request(action); }
  void ChangeVolume(int change) override { mpd_->ChangeVolume(change); }

  // The wrapped MPD player.
  const mpd::Player& mpd() const { return *mpd_; }

 private:
  explicit Player(std::unique_ptr<mpd::Player> mpd) : mpd_(std::move(mpd)) {}

  std::unique_ptr<mpd::Player> mpd_;
};

}  // namespace ostrel::player::volumio
