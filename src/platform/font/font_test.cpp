#include "platform/font/font.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::font {
namespace {

// The glyph as 13 lines of 6 characters, '#' for a set pixel.
std::string picture(const Glyph& glyph, int width = kCellWidth) {
  std::string out;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < width; ++x) out += glyph.lit(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The first and last rows that hold a set pixel, or (-1, -1) for an empty glyph.
std::pair<int, int> inkRows(const Glyph& glyph) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < kCellHeight; ++y) {
    bool ink = false;
    for (int x = 0; x < kGlyphWidth; ++x) ink = ink || glyph.lit(x, y);
    if (!ink) continue;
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

TEST(Font, BasicGlyphsFitTheirSixColumnCellAndLeaveTheGap) {
  std::vector<char32_t> basic;
  for (char32_t rune = 0x20; rune <= 0x7E; ++rune) basic.push_back(rune);
  basic.push_back(U'\uFFFD');
  for (const char32_t rune : basic) {
    const Glyph& glyph = glyphFor(rune);
    EXPECT_EQ(glyph.columns[kCellWidth], 0) << "U+" << std::hex << static_cast<unsigned>(rune);
    for (const std::uint16_t column : glyph.columns) {
      EXPECT_LT(column, 1 << kCellHeight) << "U+" << std::hex << static_cast<unsigned>(rune);
    }
  }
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

TEST(Font, TheWholeFaceHasLettersBeyondAsciiWhileTheBasicFaceKeepsToAscii) {
  // Latin, Greek, Cyrillic, Hebrew, Thai, arrows and box drawing each have a glyph of their
  // own, distinct from the replacement and from their plain look-alikes.
  for (const char32_t rune : {U'é', U'ß', U'Ω', U'Ж', U'א', U'ก', U'→', U'─', U'€'}) {
    const Found found = findGlyph(rune);
    ASSERT_NE(found.glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(rune);
    EXPECT_NE(found.glyph, &replacementGlyph());
    EXPECT_FALSE(found.mark);
    EXPECT_EQ(&glyphFor(rune), &replacementGlyph());
  }
  EXPECT_NE(picture(*findGlyph(U'é').glyph), picture(*findGlyph(U'e').glyph));
  for (char32_t rune = 0x20; rune <= 0x7E; ++rune) {
    EXPECT_EQ(findGlyph(rune).glyph, &glyphFor(rune));
  }
}

TEST(Font, CharactersTheFaceLacksAreNotFound) {
  for (const char32_t rune : {U'\0', U'\t', U'\x7F', U'\x85', U'中', U'\U0001F600', U'\U0010FFFF',
                              U'\uFFFE', U'\u200D'}) {
    EXPECT_EQ(findGlyph(rune).glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(rune);
  }
  EXPECT_EQ(findGlyph(U'\uFFFD').glyph, &replacementGlyph());
}

TEST(Font, MarksAreFoundAsMarks) {
  for (const char32_t rune : {U'\u0301', U'\u0308', U'\u0E31', U'\u0E34', U'\u20D7'}) {
    const Found found = findGlyph(rune);
    ASSERT_NE(found.glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(rune);
    EXPECT_TRUE(found.mark) << "U+" << std::hex << static_cast<unsigned>(rune);
  }
  // An acute accent sits above where a small letter's ink begins, so it can be laid over one.
  EXPECT_LT(inkRows(*findGlyph(U'\u0301').glyph).second, inkRows(*findGlyph(U'e').glyph).first);
}

TEST(Font, BoxDrawingLightsTheGapToJoinItsNeighbours) {
  EXPECT_EQ(picture(*findGlyph(U'─').glyph, kGlyphWidth),
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n"
            "#######\n"
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n"
            ".......\n");
}

TEST(BigGlyph, DigitsAndColonOfTheLargeFace) {
  for (const char c : std::string_view("0123456789:")) ASSERT_NE(bigGlyphFor(c), nullptr) << c;
  EXPECT_EQ(bigGlyphFor('a'), nullptr);
  EXPECT_EQ(bigGlyphFor(' '), nullptr);
  std::string one;
  for (int y = 0; y < kBigHeight; ++y) {
    for (int x = 0; x < kBigWidth; ++x) one += bigGlyphFor('1')->lit(x, y) ? '#' : '.';
    one += '\n';
  }
  EXPECT_EQ(one,
            "..........\n"
            "..........\n"
            "..........\n"
            "....##....\n"
            "...###....\n"
            "..####....\n"
            ".##.##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            "....##....\n"
            ".########.\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
}

TEST(Font, CellHangsFromTheAscentAboveThePen) {
  EXPECT_EQ(cellAt({0, 32}), raster::Rect(0, 21, 6, 34));
  EXPECT_EQ(cellAt({-3, 5}), raster::Rect(-3, -6, 3, 7));
}

TEST(GlyphMask, ShowsTheGlyphOpaqueOnTransparent) {
  const Glyph& glyph = glyphFor(U'R');
  const GlyphMask mask(glyph);
  ASSERT_EQ(mask.Bounds(), raster::Rect(0, 0, kGlyphWidth, kCellHeight));

  std::string seen;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      const raster::Color c = mask.At(x, y);
      ASSERT_TRUE(c == raster::opaqueWhite() || c == raster::Color{}) << x << "," << y;
      seen += c.A != 0 ? '#' : '.';
    }
    seen += '\n';
  }
  EXPECT_EQ(seen, picture(glyph, kGlyphWidth));

  for (const raster::Point p :
       {raster::Point{-1, 5}, {kGlyphWidth, 5}, {2, -1}, {2, kCellHeight}}) {
    EXPECT_EQ(mask.At(p.X, p.Y), raster::Color{}) << p.X << "," << p.Y;
  }
}

}  // namespace
}  // namespace platform::font
