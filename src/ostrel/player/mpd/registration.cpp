// Registers the player type "mpd" while the program initialises. Built as a library of its own,
// which programs link whole (see CMakeLists.txt).
#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/player/mpd/detect.h"
#include "ostrel/player/mpd/player.h"
#include "ostrel/player/registry.h"
#include "platform/registry/registry.h"

namespace ostrel::player::mpd {
namespace {

// Tried after Volumio, which runs an MPD of its own.
constexpr int kDetectPriority = 10;

platform::Result<std::shared_ptr<player::Player>> create(const config::Player& block) {
  platform::Result<std::unique_ptr<Player>> made = Player::New(block.Host, block.Password);
  if (!made) return platform::fail(made.error());
  return std::shared_ptr<player::Player>(std::move(*made));
}

platform::Status check(const config::Player& block) {
  return Player::Check(block.Host, block.Password);
}

void registerType() noexcept {
  Register("mpd", create, check, Detect, kDetectPriority);
}
const platform::registry::Registration kRegistered(registerType);

}  // namespace
}  // namespace ostrel::player::mpd
