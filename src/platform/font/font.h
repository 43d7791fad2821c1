// The fixed 7x13 bitmap face that the displays write text with: metrics, glyph lookup and a
// glyph seen as a mask image for raster::DrawMask. The glyph table is constant data; everything
// here is thread-safe.
//
//   const font::GlyphMask mask(font::glyphFor(U'A'));
//   raster::DrawMask(dst, font::cellAt(pen), colour, mask, {0, 0});
#pragma once

#include <array>
#include <cstdint>

#include "platform/raster/raster.h"

namespace platform::font {

// Every glyph fills a cell 6 pixels wide and 13 high, 11 above the baseline and 2 below, with
// no left side bearing; the pen moves 7 pixels per character, leaving a one-pixel gap.
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 13;
inline constexpr int kAscent = 11;
inline constexpr int kDescent = 2;
inline constexpr int kAdvance = 7;
inline constexpr int kLeftBearing = 0;

// The characters drawn by their own glyph: U+0020 to U+007E and U+FFFD.
inline constexpr int kGlyphCount = 96;

// A glyph's rows, top to bottom; bit 5 of a row is its leftmost column, bit 0 its rightmost.
using Glyph = std::array<std::uint8_t, kCellHeight>;

// The glyph of `rune`, or the U+FFFD glyph for any character outside the face.
const Glyph& glyphFor(char32_t rune);

// The rectangle of the cell of a character drawn with the pen at `dot` on the baseline.
raster::Rectangle cellAt(raster::Point dot);

// A glyph as a mask image with bounds (0, 0)-(kCellWidth, kCellHeight): opaque where the glyph
// is set, transparent elsewhere. It refers to the glyph, which the face keeps for good.
class GlyphMask final : public raster::Image {
 public:
  explicit GlyphMask(const Glyph& glyph) : glyph_(&glyph) {}

  const raster::ColorModel& ColorModel() const override { return raster::rgba64Model(); }
  raster::Rectangle Bounds() const override { return {{0, 0}, {kCellWidth, kCellHeight}}; }
  raster::Color At(int x, int y) const override;

 private:
  const Glyph* glyph_;
};

}  // namespace platform::font
