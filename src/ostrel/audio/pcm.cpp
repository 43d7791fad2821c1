#include "ostrel/audio/pcm.h"

namespace ostrel::audio {

Block toBlock(std::span<const std::uint8_t> bytes, Format format) {
  const std::size_t size = format.bytes;
  Block out;
  out.reserve(bytes.size() / size);
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    // The top two bytes of a little-endian sample are its last two; an 8-bit sample is its
    // own top byte, moved from unsigned to signed by flipping the sign bit.
    const std::uint16_t high = bytes[at + size - 1];
    const std::uint16_t low = size == 1 ? 0 : bytes[at + size - 2];
    const auto top = static_cast<std::uint16_t>(high << 8 | low);
    out.push_back(static_cast<std::int16_t>(size == 1 ? top ^ 0x8000U : top));
  }
  return out;
}

}  // namespace ostrel::audio
