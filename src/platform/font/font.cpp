#include "platform/font/font.h"

#include <cstddef>

namespace platform::font {

namespace {

#include "platform/font/glyphs_7x13.inc"

constexpr char32_t kFirst = 0x20;
constexpr char32_t kLast = 0x7E;
constexpr std::size_t kReplacementIndex = kGlyphCount - 1;  // the table ends with U+FFFD

}  // namespace

const Glyph& glyphFor(char32_t rune) {
  if (kFirst <= rune && rune <= kLast) return kGlyphs[rune - kFirst];
  return kGlyphs[kReplacementIndex];
}

raster::Rectangle cellAt(raster::Point dot) {
  const int left = dot.X + kLeftBearing;
  return {{left, dot.Y - kAscent}, {left + kCellWidth, dot.Y + kDescent}};
}

raster::Color GlyphMask::At(int x, int y) const {
  if (!Bounds().Contains({x, y})) return {};
  const bool set = ((*glyph_)[static_cast<std::size_t>(y)] >> (kCellWidth - 1 - x)) & 1;
  return set ? raster::opaqueWhite() : raster::Color{};
}

}  // namespace platform::font
