#include "ostrel/hardware/display/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/pixel/pixel.h"
#include "platform/raster/raster.h"
#include "platform/raster/rgba64_image.h"

namespace ostrel::hardware::display {
namespace {

using pixel::NewVerticalLSB;
using pixel::VerticalLSB;
using platform::raster::Color;
using platform::raster::Rect;
using platform::raster::Rectangle;

// The pixels of `window` as lines of '#' (lit) and '.' (dark), for pictures a person can read.
std::string art(const VerticalLSB& b, Rectangle window) {
  std::string out;
  for (int y = window.Min.Y; y < window.Max.Y; ++y) {
    for (int x = window.Min.X; x < window.Max.X; ++x) out += b.BitAt(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Whether any pixel of b outside `window` is lit.
bool litOutside(const VerticalLSB& b, Rectangle window) {
  for (int y = b.Rect.Min.Y; y < b.Rect.Max.Y; ++y) {
    for (int x = b.Rect.Min.X; x < b.Rect.Max.X; ++x) {
      if (b.BitAt(x, y) && !window.Contains({x, y})) return true;
    }
  }
  return false;
}

// A bitmap seen only as a drawable picture, so that text reaches it through the generic mask.
class Masked final : public platform::raster::DrawableImage {
 public:
  explicit Masked(VerticalLSB& b) : b_(&b) {}
  const platform::raster::ColorModel& ColorModel() const override { return b_->ColorModel(); }
  Rectangle Bounds() const override { return b_->Bounds(); }
  Color At(int x, int y) const override { return b_->At(x, y); }
  void Set(int x, int y, Color c) override { b_->Set(x, y, c); }

 private:
  VerticalLSB* b_;
};

VerticalLSB drawn(Rectangle bounds, int x, int y, std::string_view text) {
  VerticalLSB b = NewVerticalLSB(bounds);
  DrawText(b, x, y, text);
  return b;
}

TEST(DrawText, WritesOfflineAtTheLeftEdgeOnTheBaseline) {
  const VerticalLSB b = drawn(Rect(0, 0, 128, 64), 0, 32, "Offline!");

  const Rectangle ink = Rect(0, 23, 55, 32);
  EXPECT_FALSE(litOutside(b, ink));
  EXPECT_EQ(art(b, ink),
            ".####....###....###....##...........................#..\n"
            "#....#..#...#..#...#....#......#....................#..\n"
            "#....#..#......#........#...........................#..\n"
            "#....#..#......#........#.....##...#.###...####.....#..\n"
            "#....#.####...####......#......#...##...#.#....#....#..\n"
            "#....#..#......#........#......#...#....#.######....#..\n"
            "#....#..#......#........#......#...#....#.#.........#..\n"
            "#....#..#......#........#......#...#....#.#....#.......\n"
            ".####...#......#......#####..#####.#....#..####.....#..\n");
  // The one-pixel gap after each cell stays dark.
  for (int gap = 6; gap < 55; gap += 7) {
    for (int y = 21; y < 34; ++y) EXPECT_FALSE(b.BitAt(gap, y)) << gap << "," << y;
  }
}

TEST(DrawText, DescendersReachTheRowBelowTheBaseline) {
  const VerticalLSB b = drawn(Rect(0, 0, 6, 16), 0, 11, "g");
  EXPECT_FALSE(litOutside(b, Rect(0, 0, 6, 13)));
  EXPECT_EQ(art(b, Rect(0, 5, 6, 13)),
            ".###.#\n"
            "#...#.\n"
            "#...#.\n"
            ".###..\n"
            "#.....\n"
            ".####.\n"
            "#....#\n"
            ".####.\n");
}

TEST(DrawText, ClipsToTheDestination) {
  // Each case is compared with the same text drawn on a canvas wide enough to hold it whole.
  struct ClipCase {
    const char* name;
    Rectangle bounds;
    int x;
    int y;
  };
  const ClipCase cases[] = {
      {"starts left of the picture", Rect(0, 0, 128, 64), -10, 32},
      {"runs past the right edge", Rect(0, 0, 40, 64), 0, 32},
      {"hangs over the top", Rect(0, 0, 128, 64), 0, 5},
      {"hangs below the bottom", Rect(0, 0, 128, 32), 0, 32},
      {"narrow picture at an odd origin", Rect(3, 25, 17, 29), 1, 32},
  };
  const Rectangle canvas = Rect(-100, -100, 200, 200);
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VerticalLSB clipped = drawn(c.bounds, c.x, c.y, "Offline!");
    const VerticalLSB whole = drawn(canvas, c.x, c.y, "Offline!");
    EXPECT_EQ(art(clipped, c.bounds), art(whole, c.bounds));
  }
}

TEST(DrawText, OnlyLightsPixelsAndLeavesTheRestAsTheyWere) {
  VerticalLSB lit = NewVerticalLSB(Rect(0, 0, 128, 64));
  lit.Pix.assign(lit.Pix.size(), 0xFF);
  DrawText(lit, 0, 32, "Offline!");
  EXPECT_EQ(lit.Pix, std::vector<std::uint8_t>(1024, 0xFF));

  VerticalLSB once = drawn(Rect(0, 0, 128, 64), 0, 32, "Offline!");
  VerticalLSB twice = drawn(Rect(0, 0, 128, 64), 0, 32, "Offline!");
  DrawText(twice, 0, 32, "Offline!");
  EXPECT_EQ(twice.Pix, once.Pix);

  VerticalLSB empty = NewVerticalLSB(Rect(0, 0, 128, 64));
  empty.Pix[5] = 0x81;
  DrawText(empty, 0, 32, "");
  std::vector<std::uint8_t> want(1024, 0);
  want[5] = 0x81;
  EXPECT_EQ(empty.Pix, want);
}

TEST(DrawText, DrawsOnAnyPictureThroughTheMask) {
  const Color blue{0, 0, 0xFFFF, 0xFFFF};
  platform::raster::RGBA64Image picture(Rect(0, 0, 20, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) picture.Set(x, y, blue);
  }
  DrawText(picture, 1, 12, "Hi");

  const VerticalLSB reference = drawn(Rect(0, 0, 20, 16), 1, 12, "Hi");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) {
      const Color want = reference.BitAt(x, y) ? Color(pixel::Monochrome{1}) : blue;
      EXPECT_EQ(picture.At(x, y), want) << x << "," << y;
    }
  }
}

// On the panels' bitmap text is lit by bytes; the bits must be those the mask lights.
TEST(DrawText, LightsTheSameBitsOnABitmapAsThroughTheMask) {
  std::string ascii;
  for (char c = ' '; c <= '~'; ++c) ascii += c;
  const std::string texts[] = {ascii, "Offline!", "\xC3\xA9\t\xE9\xE2\x82\xAC"};
  struct Place {
    Rectangle bounds;
    int x;
    int y;
  };
  const Place places[] = {
      {Rect(0, 0, 128, 64), 0, 32},  {Rect(0, 0, 128, 64), -3, 11},
      {Rect(0, 0, 128, 64), 1, 70},  {Rect(0, 0, 128, 64), 2, 1},
      {Rect(3, 5, 90, 29), -9, 17},  {Rect(-20, -13, 40, 3), -25, -1},
      {Rect(0, 0, 128, 16), 60, 13},
  };
  for (const Place& p : places) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " " << text);
      // Something already on the picture, which the text must leave alone.
      VerticalLSB bytes = NewVerticalLSB(p.bounds);
      for (std::size_t i = 0; i < bytes.Pix.size(); i += 7) bytes.Pix[i] = 0x81;
      VerticalLSB masked = bytes;
      Masked view(masked);
      DrawText(bytes, p.x, p.y, text);
      DrawText(view, p.x, p.y, text);
      EXPECT_EQ(bytes.Pix, masked.Pix);
    }
  }
}

TEST(DrawText, DrawsWhatTheFaceLacksAsTheReplacementGlyphAdvancingSeven) {
  const Rectangle bounds = Rect(0, 0, 64, 16);
  VerticalLSB replacementThenBang = drawn(bounds, 0, 12, "\uFFFD");
  DrawText(replacementThenBang, 7, 12, "!");
  const std::string want = art(replacementThenBang, bounds);
  ASSERT_TRUE(litOutside(replacementThenBang, Rect(0, 0, 6, 16)));  // the '!' is there

  const std::string_view cases[] = {
      "\xC3\xA9!",      // U+00E9
      "\t!",            // a control character
      "\x7F!",          // DEL, just past the printable range
      "\xE9!",          // a Latin-1 byte that is not UTF-8
      "\xE2\x82\xAC!",  // U+20AC, three bytes, one character
  };
  for (const std::string_view text : cases) {
    EXPECT_EQ(art(drawn(bounds, 0, 12, text), bounds), want) << testing::PrintToString(text);
  }

  // A truncated sequence is one replacement per byte, each advancing the pen.
  EXPECT_EQ(art(drawn(bounds, 0, 12, "\xE2\x82!"), bounds),
            art(drawn(bounds, 0, 12, "\uFFFD\uFFFD!"), bounds));
}

}  // namespace
}  // namespace ostrel::hardware::display
