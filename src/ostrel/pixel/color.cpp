#include "ostrel/pixel/pixel.h"

#include <algorithm>
#include <cstdint>

namespace ostrel::pixel {

namespace {

constexpr Color kOff{0, 0, 0, 0};
constexpr Color kOn{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Turns any colour into the lit or dark pixel the panels can show, by its luminance.
class MonochromeModel final : public platform::raster::ColorModel {
 public:
  Color Convert(Color c) const override { return ToGrayBits(c, 1) != 0 ? kOn : kOff; }
};

}  // namespace

Color Monochrome::RGBA() const {
  return value == 0 ? kOff : kOn;
}

const platform::raster::ColorModel& monochromeModel() {
  static const MonochromeModel model;
  return model;
}

std::uint16_t ToGrayBits(Color c, std::uint8_t n) {
  if (n == 0) return 0;
  const std::uint32_t bits = std::min<std::uint32_t>(n, 16);
  // BT.601 luma weights in 16-bit fixed point; they add up to 65536, so the rounded sum of
  // three 16-bit components stays below 2^32.
  const std::uint32_t sum = 19595u * c.R + 38470u * c.G + 7471u * c.B + 0x8000u;
  return static_cast<std::uint16_t>(sum >> (32 - bits));
}

}  // namespace ostrel::pixel
