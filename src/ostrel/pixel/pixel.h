// The one-bit picture of the panels: the colour `Monochrome`, grey conversion `ToGrayBits`,
// and the bitmap `VerticalLSB`, whose bytes are laid out like SSD1306 display memory (each
// byte eight vertically adjacent pixels of one column, least significant bit at the top), so
// a display-sized bitmap goes to the panel unchanged. A bitmap is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"

namespace ostrel::pixel {

using platform::raster::Color;
using platform::raster::Point;
using platform::raster::Rectangle;

// 0 is off (transparent black), anything else on (opaque white).
struct Monochrome {
  std::uint8_t value = 0;

  Color RGBA() const;
  operator Color() const { return RGBA(); }  // NOLINT(google-explicit-constructor)
};

// The colour model of one-bit pictures: every colour becomes Monochrome 0 or 1.
const platform::raster::ColorModel& monochromeModel();

// The top n bits (n above 16 counts as 16) of the BT.601 luminance of c.
std::uint16_t ToGrayBits(Color c, std::uint8_t n);

class VerticalLSB final : public platform::raster::DrawableImage {
 public:
  std::vector<std::uint8_t> Pix;
  int Stride = 0;
  Rectangle Rect;

  const platform::raster::ColorModel& ColorModel() const override { return monochromeModel(); }
  Rectangle Bounds() const override { return Rect; }
  Color At(int x, int y) const override;
  void Set(int x, int y, Color c) override;

  int PixOffset(int x, int y) const;
  bool BitAt(int x, int y) const;
  void SetBit(int x, int y, bool on);
  bool Opaque() const;
};

// A bitmap for r (non-negative width and height) with every pixel off.
VerticalLSB NewVerticalLSB(Rectangle r);

}  // namespace ostrel::pixel
