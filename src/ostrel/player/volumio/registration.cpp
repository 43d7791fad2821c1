// Registers the player type "volumio" while the program initialises. Built as a library of its
// own, which programs link whole (see CMakeLists.txt).
#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/player/mpd/player.h"
#include "ostrel/player/registry.h"
#include "ostrel/player/volumio/detect.h"
#include "ostrel/player/volumio/player.h"
#include "platform/registry/registry.h"

namespace ostrel::player::volumio {
namespace {

// Ahead of plain MPD (10): a Volumio system has an mpd program too.
constexpr int kDetectPriority = 1;

platform::Result<std::shared_ptr<player::Player>> create(const config::Player& block) {
  platform::Result<std::unique_ptr<Player>> made = Player::New(block);
  if (!made) return platform::fail(made.error());
  return std::shared_ptr<player::Player>(std::move(*made));
}

// Volumio's player is MPD's underneath, made from the same settings.
platform::Status check(const config::Player& block) {
  return mpd::Player::Check(block.Host, block.Password);
}

void registerType() noexcept {
  Register("volumio", create, check, Detect, kDetectPriority);
}
const platform::registry::Registration kRegistered(registerType);

}  // namespace
}  // namespace ostrel::player::volumio
