// A player for tests that only has a name and a type: enough to print events and to come out of
// the registry. Immutable after construction; thread-safe.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ostrel/player/player.h"

namespace ostrel::player {

class FakePlayer final : public Player {
 public:
  FakePlayer(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

  platform::Result<platform::sync::Chan<EventPtr>> Events() override {
    return platform::sync::Chan<EventPtr>(0);
  }
  platform::Status Halt() override { return {}; }
  std::string Name() const override { return name_; }
  platform::Status Next() override { return {}; }
  platform::Status Pause() override { return {}; }
  platform::Status Play() override { return {}; }
  platform::Status Previous() override { return {}; }
  platform::Status Seek(Duration) override { return {}; }
  std::shared_ptr<const player::Status> Status() const override { return nullptr; }
  std::string Type() const override { return type_; }

 private:
  std::string name_;
  std::string type_;
};

}  // namespace ostrel::player
