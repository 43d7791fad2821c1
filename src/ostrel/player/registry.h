// The registry of player types: type names to constructors, and the presence tests that pick a
// player type automatically. Filled while the program initialises (before main), read-only
// afterwards; lookups are safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ostrel/config/config.h"
#include "ostrel/player/player.h"
#include "platform/error/error.h"

namespace ostrel::player {

using Factory = std::function<platform::Result<std::shared_ptr<Player>>(const config::Player&)>;
using Detector = std::function<bool()>;
// What a check of the configuration runs for a type: every test its Factory makes of the
// block short of the network, with the Factory's own errors.
using Checker = std::function<platform::Status(const config::Player&)>;

// The error for a type name nobody registered: "player %q can not be found".
struct NotFound {
  std::string Type;
  std::string Error() const;
};

// Adds a type; `detect` may be empty. A name registered twice aborts the program with
// "player type %q already registered".
void Register(const std::string& name, Factory factory, Detector detect, int priority);
// The same, with the type's check; a type registered without one is checked by its name only.
void Register(const std::string& name, Factory factory, Checker check, Detector detect,
              int priority);

// A new player for the configuration's player block (auto-detected for "auto" and "").
platform::Result<std::shared_ptr<Player>> New(const config::Player& block);

// What New would refuse of the block, short of making the player: a type nobody registered
// (New's error), no type detected for "auto" and "", or what the type's check refuses.
// Nothing is dialled or looked up.
platform::Status Check(const config::Player& block);

// The first detected type by ascending priority: its name and factory, or an empty name.
std::pair<std::string, Factory> Detect();

// The error of auto-detection without a match: "player not registered" (compare by identity).
const platform::Error& notRegistered();

}  // namespace ostrel::player
