// The fixed 7x13 bitmap face that the displays write text with: metrics, glyph lookup over the
// face's whole repertoire (Latin, Greek, Cyrillic, Hebrew, Thai, box drawing, arrows and more),
// a glyph seen as a mask image for raster::DrawMask, and the large digits of the clock. The
// glyph tables are constant data; everything here is thread-safe.
//
//   const font::GlyphMask mask(font::glyphFor(U'A'));
//   raster::DrawMask(dst, font::cellAt(pen), colour, mask, {0, 0});
//   if (const font::Glyph* g = font::findGlyph(U'Ж')) ...   // nullptr: not in the face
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

// The columns a glyph may light: the cell and the gap after it, which box drawing, block
// elements and some symbols light so that they join their neighbours. Letters leave it empty.
inline constexpr int kGlyphWidth = 7;

// A glyph a column at a time, leftmost first; bit y of a column is row y of the cell, bit 0 the
// top row.
struct Glyph {
  std::array<std::uint16_t, kGlyphWidth> columns;

  bool lit(int x, int y) const { return ((columns[static_cast<unsigned>(x)] >> y) & 1) != 0; }
};

// A glyph of the face and whether it is a mark (a non-spacing or enclosing character such as
// U+0301), drawn over the character before it rather than in a cell of its own.
struct Found {
  const Glyph* glyph = nullptr;  // nullptr: the face has no glyph for the character
  bool mark = false;
};

// The glyph of `rune` anywhere in the face's repertoire.
Found findGlyph(char32_t rune);

// The glyph of U+FFFD, which stands for every character the face lacks.
const Glyph& replacementGlyph();

// The glyph of `rune` in the basic face that plain text drawing uses: printable ASCII
// (U+0020 to U+007E) has its own glyph, every other character the U+FFFD glyph.
const Glyph& glyphFor(char32_t rune);

// The rectangle of the cell of a character drawn with the pen at `dot` on the baseline.
raster::Rectangle cellAt(raster::Point dot);

// A glyph as a mask image with bounds (0, 0)-(kGlyphWidth, kCellHeight): opaque where the glyph
// is set, transparent elsewhere. It refers to the glyph, which the face keeps for good.
class GlyphMask final : public raster::Image {
 public:
  explicit GlyphMask(const Glyph& glyph) : glyph_(&glyph) {}

  const raster::ColorModel& ColorModel() const override { return raster::rgba64Model(); }
  raster::Rectangle Bounds() const override { return {{0, 0}, {kGlyphWidth, kCellHeight}}; }
  raster::Color At(int x, int y) const override;

 private:
  const Glyph* glyph_;
};

// The large face of the clock: the digits 0 to 9 and the colon of the fixed 10x20 face.
inline constexpr int kBigWidth = 10;
inline constexpr int kBigHeight = 20;

struct BigGlyph {
  std::array<std::uint32_t, kBigWidth> columns;  // bit y is row y, bit 0 the top row

  bool lit(int x, int y) const { return ((columns[static_cast<unsigned>(x)] >> y) & 1) != 0; }
};

// The glyph of a digit or ':'; nullptr for any other character.
const BigGlyph* bigGlyphFor(char c);

}  // namespace platform::font
