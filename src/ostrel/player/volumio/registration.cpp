// Registers the player type "volumio" while the program initialises. Built as an object
// library of its own, so that the linker keeps it (see CMakeLists.txt).
#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/player/registry.h"
#include "ostrel/player/volumio/detect.h"
#include "ostrel/player/volumio/player.h"

namespace ostrel::player::volumio {
namespace {

// Ahead of plain MPD (10): a Volumio system has an mpd program too.
constexpr int kDetectPriority = 1;

platform::Result<std::shared_ptr<player::Player>> create(const config::Player& block) {
  platform::Result<std::unique_ptr<Player>> made = Player::New(block);
  if (!made) return platform::fail(made.error());
  return std::shared_ptr<player::Player>(std::move(*made));
}

// Registers in its constructor. A failure there (only an exhausted memory) ends the program,
// as nothing before main could handle it.
struct Registrar {
  Registrar() noexcept { Register("volumio", create, Detect, kDetectPriority); }
};
const Registrar kRegistrar;

}  // namespace
}  // namespace ostrel::player::volumio
