#include "platform/font/font.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform::font {
namespace {

// The glyph as 13 lines of 6 characters, '#' for a set pixel.
std::string picture(const Glyph& glyph) {
  std::string out;
  for (const std::uint8_t row : glyph) {
    for (int x = 0; x < kCellWidth; ++x) out += (row >> (kCellWidth - 1 - x)) & 1 ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The first and last rows that hold a set pixel, or (-1, -1) for an empty glyph.
std::pair<int, int> inkRows(const Glyph& glyph) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < kCellHeight; ++y) {
    if (glyph[static_cast<std::size_t>(y)] == 0) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

TEST(Font, GlyphsHaveTheirFamiliarShapes) {
  EXPECT_EQ(picture(glyphFor(U'A')),
            "......\n"
            "......\n"
            "..##..\n"
            ".#..#.\n"
            "#....#\n"
            "#....#\n"
            "#....#\n"
            "######\n"
            "#....#\n"
            "#....#\n"
            "#....#\n"
            "......\n"
            "......\n");
  EXPECT_EQ(picture(glyphFor(U'g')),
            "......\n"
            "......\n"
            "......\n"
            "......\n"
            "......\n"
            ".###.#\n"
            "#...#.\n"
            "#...#.\n"
            ".###..\n"
            "#.....\n"
            ".####.\n"
            "#....#\n"
            ".####.\n");
}

TEST(Font, EveryGlyphFitsItsSixColumnCell) {
  for (char32_t rune = 0x20; rune <= 0x7E; ++rune) {
    for (const std::uint8_t row : glyphFor(rune)) {
      EXPECT_LT(row, 1 << kCellWidth) << "U+" << std::hex << static_cast<unsigned>(rune);
    }
  }
  for (const std::uint8_t row : glyphFor(U'\uFFFD')) EXPECT_LT(row, 1 << kCellWidth);
}

TEST(Font, CapitalsAndDigitsStandOnTheRowAboveTheBaselineAndDescendersReachBelowIt) {
  const int aboveBaseline = kAscent - 1;
  // Q is left out: its tail hangs down onto the baseline.
  for (const char c : std::string_view("ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789")) {
    EXPECT_EQ(inkRows(glyphFor(static_cast<char32_t>(c))),
              std::make_pair(kAscent - 9, aboveBaseline))
        << c;
  }
  for (const char c : std::string_view("gjpqy")) {
    EXPECT_EQ(inkRows(glyphFor(static_cast<char32_t>(c))).second, kAscent + 1) << c;
  }
  EXPECT_EQ(inkRows(glyphFor(U' ')), std::make_pair(-1, -1));
}

TEST(Font, CharactersOutsideTheFaceUseTheReplacementGlyph) {
  const Glyph& replacement = glyphFor(U'\uFFFD');
  EXPECT_NE(inkRows(replacement), std::make_pair(-1, -1));
  for (const char32_t rune : {U'\t', U'\0', U'\x1F', U'\x7F', U'é', U'€', U'\U0010FFFF'}) {
    EXPECT_EQ(&glyphFor(rune), &replacement) << "U+" << std::hex << static_cast<unsigned>(rune);
  }
  for (char32_t rune = 0x20; rune <= 0x7E; ++rune) EXPECT_NE(&glyphFor(rune), &replacement);
}

TEST(Font, CellHangsFromTheAscentAboveThePen) {
  EXPECT_EQ(cellAt({0, 32}), raster::Rect(0, 21, 6, 34));
  EXPECT_EQ(cellAt({-3, 5}), raster::Rect(-3, -6, 3, 7));
}

TEST(GlyphMask, ShowsTheGlyphOpaqueOnTransparent) {
  const Glyph& glyph = glyphFor(U'R');
  const GlyphMask mask(glyph);
  ASSERT_EQ(mask.Bounds(), raster::Rect(0, 0, kCellWidth, kCellHeight));

  std::string seen;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const raster::Color c = mask.At(x, y);
      ASSERT_TRUE(c == raster::opaqueWhite() || c == raster::Color{}) << x << "," << y;
      seen += c.A != 0 ? '#' : '.';
    }
    seen += '\n';
  }
  EXPECT_EQ(seen, picture(glyph));

  for (const raster::Point p : {raster::Point{-1, 5}, {kCellWidth, 5}, {2, -1}, {2, kCellHeight}}) {
    EXPECT_EQ(mask.At(p.X, p.Y), raster::Color{}) << p.X << "," << p.Y;
  }
}

}  // namespace
}  // namespace platform::font
