#include "platform/font/font.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace platform::font {

namespace {

struct GlyphRange {
  char32_t first;
  char32_t last;
  std::uint16_t index;  // of `first` in kGlyphs; the others follow in order
  bool mark;
};

#include "platform/font/digits_10x20.inc"
#include "platform/font/glyphs_7x13.inc"

constexpr char32_t kFirstAscii = 0x20;
constexpr char32_t kLastAscii = 0x7E;

// Printable ASCII opens the table, so the commonest characters need no search.
static_assert(kRanges[0].first == kFirstAscii && kRanges[0].last == kLastAscii &&
              kRanges[0].index == 0);

const Glyph& findReplacement() {
  const Found found = findGlyph(U'\uFFFD');
  return *found.glyph;  // the generator refuses a face without it
}

}  // namespace

Found findGlyph(char32_t rune) {
  if (kFirstAscii <= rune && rune <= kLastAscii) return {&kGlyphs[rune - kFirstAscii], false};
  // The first range whose last character is not below the rune.
  const GlyphRange* range =
      std::lower_bound(std::begin(kRanges), std::end(kRanges), rune,
                       [](const GlyphRange& r, char32_t c) { return r.last < c; });
  if (range == std::end(kRanges) || rune < range->first) return {};
  return {&kGlyphs[range->index + (rune - range->first)], range->mark};
}

const Glyph& replacementGlyph() {
  static const Glyph& replacement = findReplacement();
  return replacement;
}

const Glyph& glyphFor(char32_t rune) {
  if (kFirstAscii <= rune && rune <= kLastAscii) return kGlyphs[rune - kFirstAscii];
  return replacementGlyph();
}

raster::Rectangle cellAt(raster::Point dot) {
  const int left = dot.X + kLeftBearing;
  return {{left, dot.Y - kAscent}, {left + kCellWidth, dot.Y + kDescent}};
}

raster::Color GlyphMask::At(int x, int y) const {
  if (!Bounds().Contains({x, y})) return {};
  return glyph_->lit(x, y) ? raster::opaqueWhite() : raster::Color{};
}

const BigGlyph* bigGlyphFor(char c) {
  if (c >= '0' && c <= '9') return &kDigits[c - '0'];
  if (c == ':') return &kDigits[10];
  return nullptr;
}

}  // namespace platform::font
