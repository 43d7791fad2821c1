#include "ostrel/visual/marquee.h"

#include <cstdint>

namespace ostrel::visual {

Marquee::Position Marquee::at(int travel, std::chrono::nanoseconds since) {
  if (travel <= 0 || since < std::chrono::nanoseconds(0)) return {};
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::int64_t pause = std::chrono::nanoseconds(kPause).count();
  // The slide takes as long as its last pixel needs to arrive.
  const std::int64_t slide =
      (std::int64_t{travel} * kSecond + kPixelsPerSecond - 1) / kPixelsPerSecond;
  std::int64_t t = since.count() % (pause + slide + pause);
  if (t < pause) return {0, true};
  t -= pause;
  if (t < slide) return {static_cast<int>(t * kPixelsPerSecond / kSecond), false};
  return {travel, true};
}

}  // namespace ostrel::visual
