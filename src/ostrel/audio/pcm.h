// Turning raw little-endian PCM bytes into the signed 16-bit samples that blocks carry.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>

#include "ostrel/audio/stream.h"

namespace ostrel::audio {

// Sample sizes the conversion knows: 8-bit unsigned, 16-, 24- and 32-bit signed.
constexpr bool convertible(Format format) {
  return format.bytes >= 1 && format.bytes <= 4;
}

// Each whole sample of `bytes` as a 16-bit sample; a partial one at the end is left out.
// 8-bit samples are unsigned with silence at 128, as raw 8-bit PCM (U8) is everywhere, and
// are scaled up (128 → 0, 255 → 32512, 0 → -32768). Wider samples are signed and keep their
// most significant 16 bits. The format must be convertible.
Block toBlock(std::span<const std::uint8_t> bytes, Format format);

}  // namespace ostrel::audio
