// The one-bit picture of the panels: the colour `Monochrome`, grey conversion `ToGrayBits`,
// and the bitmap `VerticalLSB`, whose bytes are laid out like SSD1306 display memory (each
// byte eight vertically adjacent pixels of one column, least significant bit at the top), so
// a display-sized bitmap goes to the panel unchanged. A bitmap is used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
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

  // Lights, in column x, row top + i for every set bit i of `bits` that lies inside `clip` and
  // the bitmap; every other pixel keeps its value. The bits go in a band of eight rows at a
  // time: a few byte operations, where Set would take one call per pixel.
  void LightColumn(int x, int top, std::uint32_t bits, const Rectangle& clip);
  // LightColumn for the columns left, left + 1, … with the bits of `columns` in turn, all from
  // row top: a glyph's columns, placed in the bands once for all of them.
  void LightColumns(int left, int top, std::span<const std::uint16_t> columns,
                    const Rectangle& clip);
  // Lights every pixel of r that lies inside the bitmap, a band of eight rows at a time.
  void LightRect(const Rectangle& r);
};

// A bitmap for r (non-negative width and height) with every pixel off.
VerticalLSB NewVerticalLSB(Rectangle r);

// The smallest rectangle that holds every lit pixel of `b` (empty when none is lit), a byte of
// eight rows at a time.
Rectangle InkBounds(const VerticalLSB& b);

// `by` held back so that `ink` (the lit part of a picture) moved by it stays inside `glass`: a
// picture whose ink already touches an edge does not move towards it; no ink, no move.
Point KeepInside(Point by, const Rectangle& ink, const Rectangle& glass);

// What platform::raster::Draw does from one bitmap into another, a band of eight rows at a
// time: every pixel of r, clipped to dst and to src moved so that sp lands on r.Min, takes the
// value of its source pixel, lit or dark; the pixels of dst outside keep theirs.
void Draw(VerticalLSB& dst, Rectangle r, const VerticalLSB& src, Point sp);

}  // namespace ostrel::pixel
