// Registers the player type "mpd" while the program initialises. This file is built as an
// object library of its own: linked from a static library, nothing would refer to it and the
// linker would drop the registration.
#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/player/mpd/detect.h"
#include "ostrel/player/mpd/player.h"
#include "ostrel/player/registry.h"

namespace ostrel::player::mpd {
namespace {

// Tried after Volumio, which runs an MPD of its own.
constexpr int kDetectPriority = 10;

platform::Result<std::shared_ptr<player::Player>> create(const config::Player& block) {
  platform::Result<std::unique_ptr<Player>> made = Player::New(block.Host, block.Password);
  if (!made) return platform::fail(made.error());
  return std::shared_ptr<player::Player>(std::move(*made));
}

// Registers in its constructor. A failure there (only an exhausted memory) ends the program,
// as nothing before main could handle it.
struct Registrar {
  Registrar() noexcept { Register("mpd", create, Detect, kDetectPriority); }
};
const Registrar kRegistrar;

}  // namespace
}  // namespace ostrel::player::mpd
