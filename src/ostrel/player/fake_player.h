// The one fake player of the tests: a name and a type, enough to print events and to come out
// of the registry, and on request a hand in what Events and Halt do.
//
//   FakePlayer plain("living-room", "volumio");
//   FakePlayer scripted("fake", "test", {.events = [&] { return queue; },
//                                        .halted = [&] { note("halt player"); }});
//
// Thread-safe as far as its hooks are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ostrel/player/player.h"

namespace ostrel::player {

class FakePlayer final : public Player {
 public:
  struct Hooks {
    // What Events gives; by default a new queue with no room that nothing is put on.
    std::function<platform::Result<platform::sync::Chan<EventPtr>>()> events;
    // Called by Halt, which then succeeds.
    std::function<void()> halted;
  };

  FakePlayer(std::string name, std::string type, Hooks hooks = {})
      : name_(std::move(name)), type_(std::move(type)), hooks_(std::move(hooks)) {}

  platform::Result<platform::sync::Chan<EventPtr>> Events() override {
    if (hooks_.events) return hooks_.events();
    return platform::sync::Chan<EventPtr>(0);
  }
  platform::Status Halt() override {
    if (hooks_.halted) hooks_.halted();
    return {};
  }
  std::string Name() const override { return name_; }
  platform::Status Next() override { return {}; }
  platform::Status Pause() override { return {}; }
  platform::Status Play() override { return {}; }
  platform::Status Previous() override { return {}; }
  platform::Status Seek(Duration) override { return {}; }
  std::shared_ptr<const player::Status> Status() const override { return nullptr; }
  std::string Type() const override { return type_; }
  void Request(Action action) override {
    if (asked) asked(std::string(actionName(action)));
  }
  void ChangeVolume(int change) override {
    if (asked) asked("volume " + std::string(change >= 0 ? "+" : "") + std::to_string(change));
  }

  // Called by Request and ChangeVolume with "toggle", "next", ... or "volume +6".
  std::function<void(std::string)> asked;

 private:
  std::string name_;
  std::string type_;
  Hooks hooks_;
};

}  // namespace ostrel::player
