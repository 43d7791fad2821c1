#include "ostrel/player/volumio/player.h"

#include <utility>

namespace ostrel::player::volumio {

platform::Result<std::unique_ptr<Player>> Player::New(const config::Player& block) {
  platform::Result<std::unique_ptr<mpd::Player>> wrapped =
      mpd::Player::New(block.Host, block.Password);
  if (!wrapped) return platform::fail(wrapped.error());
  return std::unique_ptr<Player>(new Player(std::move(*wrapped)));
}

}  // namespace ostrel::player::volumio
