#include "ostrel/pixel/pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/raster/raster.h"

namespace ostrel::pixel {
namespace {

using platform::raster::Rect;

constexpr Color kWhite{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Bytes that look like a picture with something on it, the same for the same seed; the rows
// outside the bounds get bits too, which no operation may read or change.
void scribble(VerticalLSB& b, std::uint32_t seed) {
  for (std::uint8_t& byte : b.Pix) {
    seed = seed * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
}

// The indices of the bytes that are not zero.
std::vector<std::size_t> litBytes(const VerticalLSB& b) {
  std::vector<std::size_t> lit;
  for (std::size_t i = 0; i < b.Pix.size(); ++i) {
    if (b.Pix[i] != 0) lit.push_back(i);
  }
  return lit;
}

struct LayoutCase {
  Rectangle r;
  int stride;
  std::size_t bytes;
};

TEST(NewVerticalLSB, AllocatesWholeBandsAlignedToMultiplesOfEight) {
  const LayoutCase cases[] = {
      {Rect(0, 0, 128, 64), 128, 1024},                             // a panel
      {Rect(0, 0, 128, 32), 128, 512},  {Rect(0, 3, 4, 12), 4, 8},  // rows 3..11 straddle two bands
      {Rect(2, 7, 5, 9), 3, 6},                                     // two rows, two bands
      {Rect(0, 8, 3, 16), 3, 3},                                    // exactly one band
      {Rect(-3, -5, 2, 4), 5, 10},                                  // bands -8..-1 and 0..7
      {Rect(0, -1, 1, 0), 1, 1},                                    // one row just above zero
      {Rect(-9, -16, -1, -8), 8, 8},                                // wholly negative
      {Rect(0, 0, 0, 0), 0, 0},
  };
  for (const LayoutCase& c : cases) {
    const VerticalLSB b = NewVerticalLSB(c.r);
    SCOPED_TRACE(testing::Message()
                 << c.r.Min.X << "," << c.r.Min.Y << " " << c.r.Max.X << "," << c.r.Max.Y);
    EXPECT_EQ(b.Rect, c.r);
    EXPECT_EQ(b.Bounds(), c.r);
    EXPECT_EQ(b.Stride, c.stride);
    EXPECT_EQ(b.Pix.size(), c.bytes);
    EXPECT_EQ(litBytes(b), std::vector<std::size_t>{});
  }
}

struct PixelCase {
  Rectangle r;
  Point p;
  std::size_t byte;
  int bit;
};

TEST(VerticalLSB, EachPixelIsOneBitOfOneColumnByte) {
  const PixelCase cases[] = {
      {Rect(0, 0, 128, 64), {5, 10}, 133, 2},
      {Rect(0, 0, 128, 64), {0, 0}, 0, 0},
      {Rect(0, 0, 128, 64), {127, 63}, 1023, 7},
      {Rect(0, 3, 4, 12), {0, 3}, 0, 3},
      {Rect(0, 3, 4, 12), {3, 3}, 3, 3},
      {Rect(0, 3, 4, 12), {0, 11}, 4, 3},
      {Rect(0, 3, 4, 12), {3, 11}, 7, 3},
      {Rect(10, 20, 14, 30), {12, 25}, 6, 1},  // bands of rows 16..23 and 24..31
      {Rect(-3, -5, 2, 4), {-3, -5}, 0, 3},
      {Rect(-3, -5, 2, 4), {0, -1}, 3, 7},
      {Rect(-3, -5, 2, 4), {1, 3}, 9, 3},
      {Rect(-9, -16, -1, -8), {-2, -9}, 7, 7},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.p.X << "," << c.p.Y);
    VerticalLSB b = NewVerticalLSB(c.r);
    EXPECT_EQ(b.PixOffset(c.p.X, c.p.Y), static_cast<int>(c.byte));

    b.SetBit(c.p.X, c.p.Y, true);
    ASSERT_EQ(litBytes(b), std::vector<std::size_t>{c.byte});
    EXPECT_EQ(b.Pix[c.byte], 1 << c.bit);
    EXPECT_TRUE(b.BitAt(c.p.X, c.p.Y));
    EXPECT_EQ(b.At(c.p.X, c.p.Y), kWhite);

    b.SetBit(c.p.X, c.p.Y, false);
    EXPECT_EQ(litBytes(b), std::vector<std::size_t>{});
    EXPECT_FALSE(b.BitAt(c.p.X, c.p.Y));
    EXPECT_EQ(b.At(c.p.X, c.p.Y), Monochrome{0}.RGBA());
  }
}

TEST(VerticalLSB, ChangingOnePixelLeavesTheOtherBitsOfItsByteAlone) {
  VerticalLSB b = NewVerticalLSB(Rect(0, 0, 2, 8));
  b.Pix = {0xFF, 0x00};
  b.SetBit(0, 4, false);
  b.SetBit(1, 6, true);
  EXPECT_EQ(b.Pix, (std::vector<std::uint8_t>{0xEF, 0x40}));
  b.Set(0, 0, Monochrome{0});
  b.Set(1, 1, kWhite);
  EXPECT_EQ(b.Pix, (std::vector<std::uint8_t>{0xEE, 0x42}));
}

TEST(VerticalLSB, SetLightsPixelsOfAtLeastHalfLuminanceAndClearsDarkerOnes) {
  struct SetCase {
    const char* name;
    Color c;
    bool lit;
  };
  const SetCase cases[] = {
      {"Monochrome 0", Monochrome{0}, false},
      {"Monochrome 1", Monochrome{1}, true},
      {"Monochrome 255", Monochrome{255}, true},
      {"white", kWhite, true},
      {"grey just below half", {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}, false},
      {"grey at half", {0x8000, 0x8000, 0x8000, 0xFFFF}, true},
      {"opaque red", {0xFFFF, 0, 0, 0xFFFF}, false},
      {"opaque green", {0, 0xFFFF, 0, 0xFFFF}, true},
      {"opaque black", {0, 0, 0, 0xFFFF}, false},
  };
  for (const SetCase& c : cases) {
    for (const bool before : {false, true}) {
      VerticalLSB b = NewVerticalLSB(Rect(0, 0, 1, 8));
      b.SetBit(0, 5, before);
      b.Set(0, 5, c.c);
      EXPECT_EQ(b.BitAt(0, 5), c.lit) << c.name << (before ? " on a lit pixel" : " on a dark one");
    }
  }
}

TEST(VerticalLSB, PointsOutsideTheBoundsReadOffAndAreNeverWritten) {
  // Rows 3..11 in two bands: rows 0..2 and 12..15 exist in the bytes but not in the picture.
  VerticalLSB b = NewVerticalLSB(Rect(0, 3, 4, 12));
  b.Pix.assign(b.Pix.size(), 0xFF);
  const Point outside[] = {{0, 2}, {0, 0}, {3, 12}, {3, 15}, {-1, 5}, {4, 5}, {2, -8}, {2, 16}};
  for (const Point p : outside) {
    EXPECT_FALSE(b.BitAt(p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_EQ(b.At(p.X, p.Y), Monochrome{0}.RGBA()) << p.X << "," << p.Y;
  }

  VerticalLSB cleared = NewVerticalLSB(Rect(0, 3, 4, 12));
  for (const Point p : outside) {
    cleared.SetBit(p.X, p.Y, true);
    cleared.Set(p.X, p.Y, kWhite);
    b.SetBit(p.X, p.Y, false);
    b.Set(p.X, p.Y, Monochrome{0});
  }
  EXPECT_EQ(litBytes(cleared), std::vector<std::size_t>{});
  EXPECT_EQ(b.Pix, std::vector<std::uint8_t>(8, 0xFF));
}

TEST(VerticalLSB, TakesPartInGenericCompositing) {
  VerticalLSB b = NewVerticalLSB(Rect(0, 0, 4, 16));
  platform::raster::Draw(b, Rect(1, 6, 3, 10), platform::raster::Uniform(kWhite), {0, 0});
  EXPECT_EQ(b.Pix, (std::vector<std::uint8_t>{0, 0xC0, 0xC0, 0, 0, 0x03, 0x03, 0}));

  platform::raster::Draw(b, Rect(2, 7, 4, 9), platform::raster::Uniform(Monochrome{0}), {0, 0});
  EXPECT_EQ(b.Pix, (std::vector<std::uint8_t>{0, 0xC0, 0x40, 0, 0, 0x03, 0x02, 0}));
}

// Columns lit by bytes light exactly the pixels that SetBit would, one at a time.
TEST(VerticalLSB, LightingColumnsSetsTheirBitsInsideTheClipAndNothingElse) {
  struct ColumnCase {
    const char* name;
    Rectangle bounds;
    int top;
    Rectangle clip;
  };
  const ColumnCase cases[] = {
      {"a glyph on a panel", Rect(0, 0, 128, 64), 21, Rect(0, 0, 128, 64)},
      {"aligned with a band", Rect(0, 0, 16, 48), 8, Rect(0, 0, 16, 48)},
      {"hanging over the top", Rect(0, 0, 16, 32), -6, Rect(0, 0, 16, 32)},
      {"hanging below the bottom", Rect(0, 0, 16, 32), 27, Rect(0, 0, 16, 32)},
      {"above the whole bitmap", Rect(0, 0, 16, 32), -40, Rect(0, 0, 16, 32)},
      {"below the whole bitmap", Rect(0, 0, 16, 32), 32, Rect(0, 0, 16, 32)},
      {"odd origin, first band begins above it", Rect(3, 5, 14, 29), 2, Rect(0, 0, 99, 99)},
      {"negative rows", Rect(-4, -13, 6, 3), -17, Rect(-99, -99, 99, 99)},
      {"clipped to a window", Rect(0, 0, 16, 32), 4, Rect(2, 9, 7, 15)},
      {"an empty clip", Rect(0, 0, 16, 32), 4, Rect(5, 5, 5, 20)},
  };
  const std::uint16_t columns[] = {0x1FFF, 0x0001, 0x1000, 0x0A5A, 0x0000, 0x15F5, 0x0FF0};
  const std::uint32_t tall = 0xF0F0F0F5U;  // LightColumn takes 32 rows
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int left :
         {c.bounds.Min.X - 3, c.bounds.Min.X, c.bounds.Min.X + 2, c.bounds.Max.X - 4}) {
      VerticalLSB want = NewVerticalLSB(c.bounds);
      scribble(want, 7);
      VerticalLSB got = want;
      VerticalLSB gotOne = want;
      const Rectangle area = c.bounds.Intersect(c.clip);
      for (int i = 0; i < 7; ++i) {
        for (int row = 0; row < 32; ++row) {
          const bool set = i < 6 ? ((columns[i] >> row) & 1) != 0 : ((tall >> row) & 1) != 0;
          if (set && area.Contains({left + i, c.top + row}))
            want.SetBit(left + i, c.top + row, true);
        }
      }
      got.LightColumns(left, c.top, std::span(columns).first(6), c.clip);
      got.LightColumn(left + 6, c.top, tall, c.clip);
      EXPECT_EQ(got.Pix, want.Pix) << "from column " << left;

      for (int i = 0; i < 6; ++i) gotOne.LightColumn(left + i, c.top, columns[i], c.clip);
      gotOne.LightColumn(left + 6, c.top, tall, c.clip);
      EXPECT_EQ(gotOne.Pix, want.Pix) << "from column " << left << ", one at a time";
    }
  }
}

TEST(VerticalLSB, LightingARectangleSetsItsPixelsInsideTheBitmapAndNothingElse) {
  struct RectCase {
    Rectangle bounds;
    Rectangle r;
  };
  const RectCase cases[] = {
      {Rect(0, 0, 128, 64), Rect(1, 49, 127, 54)},  // a bar inside its outline
      {Rect(0, 0, 128, 64), Rect(0, 0, 128, 64)},   // all of it
      {Rect(0, 0, 16, 32), Rect(3, 8, 9, 16)},      // one whole band
      {Rect(0, 0, 16, 32), Rect(-4, -9, 5, 40)},    // over every edge
      {Rect(3, 5, 14, 29), Rect(0, 0, 99, 99)},     // an odd origin: rows above it are kept
      {Rect(-4, -13, 6, 3), Rect(-2, -11, 4, -1)},  // negative rows
      {Rect(0, 0, 16, 32), Rect(5, 5, 5, 20)},      // empty
      {Rect(0, 0, 16, 32), Rect(20, 5, 30, 20)},    // beside the bitmap
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r.Min.X << "," << c.r.Min.Y << " " << c.r.Max.X << "," << c.r.Max.Y);
    VerticalLSB want = NewVerticalLSB(c.bounds);
    scribble(want, 5);
    VerticalLSB got = want;
    for (int y = c.r.Min.Y; y < c.r.Max.Y; ++y) {
      for (int x = c.r.Min.X; x < c.r.Max.X; ++x) want.SetBit(x, y, true);
    }
    got.LightRect(c.r);
    EXPECT_EQ(got.Pix, want.Pix);
  }
}

// Copying one bitmap into another by bytes gives what the generic compositing gives, pixel by
// pixel through At and Set: every shift, clip and band alignment.
TEST(VerticalLSB, DrawingABitmapIntoAnotherMatchesTheGenericCompositing) {
  struct CopyCase {
    const char* name;
    Rectangle dst;
    Rectangle src;
    Rectangle r;
    Point sp;
  };
  const CopyCase cases[] = {
      {"taller into shorter", Rect(0, 0, 128, 32), Rect(0, 0, 128, 64), Rect(0, 0, 128, 64), {}},
      {"shorter into taller", Rect(0, 0, 128, 64), Rect(0, 0, 128, 32), Rect(0, 0, 128, 32), {}},
      {"down two bands", Rect(0, 0, 32, 32), Rect(0, 0, 16, 16), Rect(8, 16, 24, 32), {}},
      {"down three rows", Rect(0, 0, 32, 32), Rect(0, 0, 16, 16), Rect(4, 3, 20, 19), {}},
      {"up five rows", Rect(0, 0, 32, 32), Rect(0, 0, 16, 24), Rect(0, 0, 16, 19), {0, 5}},
      {"over every edge", Rect(0, 0, 16, 16), Rect(0, 0, 24, 24), Rect(-5, -3, 19, 21), {}},
      {"odd origins", Rect(3, 5, 29, 30), Rect(-7, 2, 9, 27), Rect(6, 9, 20, 26), {-4, 6}},
      {"negative rows", Rect(0, 0, 16, 16), Rect(-2, -13, 10, 1), Rect(1, 2, 13, 16), {-2, -9}},
      {"a window", Rect(0, 0, 128, 64), Rect(0, 0, 128, 64), Rect(20, 10, 30, 12), {20, 10}},
      {"nothing to copy", Rect(0, 0, 16, 16), Rect(0, 0, 16, 16), Rect(20, 0, 30, 16), {}},
  };

  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    VerticalLSB src = NewVerticalLSB(c.src);
    scribble(src, 3);
    VerticalLSB want = NewVerticalLSB(c.dst);
    scribble(want, 11);
    VerticalLSB got = want;
    platform::raster::Draw(want, c.r, src, c.sp);
    Draw(got, c.r, src, c.sp);
    EXPECT_EQ(got.Pix, want.Pix);
  }
}

TEST(VerticalLSB, IsOpaqueOnlyWhenEveryPixelIsLit) {
  VerticalLSB b = NewVerticalLSB(Rect(0, 2, 2, 5));
  for (int y = 2; y < 5; ++y) {
    for (int x = 0; x < 2; ++x) b.SetBit(x, y, true);
  }
  EXPECT_TRUE(b.Opaque());
  b.SetBit(1, 4, false);
  EXPECT_FALSE(b.Opaque());
}

// The bounds of the lit pixels, byte by byte, against a pixel-by-pixel look: odd origins, bits
// of a partial band outside the bitmap, and nothing lit.
TEST(VerticalLSB, InkBoundsHoldEveryLitPixelAndNoMore) {
  struct InkCase {
    const char* name;
    Rectangle bounds;
    std::vector<Point> lit;
  };
  const InkCase cases[] = {
      {"nothing lit", Rect(0, 0, 128, 64), {}},
      {"one pixel", Rect(0, 0, 128, 64), {{5, 9}}},
      {"corners", Rect(0, 0, 128, 64), {{0, 0}, {127, 63}}},
      {"across bands", Rect(0, 0, 128, 32), {{40, 7}, {41, 8}, {90, 23}}},
      {"odd origin", Rect(3, 5, 29, 30), {{3, 5}, {10, 29}}},
      {"negative rows", Rect(-4, -13, 6, 3), {{-2, -11}, {5, 2}}},
  };
  for (const InkCase& c : cases) {
    SCOPED_TRACE(c.name);
    VerticalLSB b = NewVerticalLSB(c.bounds);
    // Bits of the partial bands that lie outside the bitmap are no ink.
    for (std::uint8_t& byte : b.Pix) byte = 0;
    if (c.bounds.Min.Y % 8 != 0) b.Pix[0] = 0x01;
    Rectangle want;
    for (const Point p : c.lit) {
      b.SetBit(p.X, p.Y, true);
      const Rectangle one{p, {p.X + 1, p.Y + 1}};
      want = want.Empty()
                 ? one
                 : Rectangle{{std::min(want.Min.X, p.X), std::min(want.Min.Y, p.Y)},
                             {std::max(want.Max.X, p.X + 1), std::max(want.Max.Y, p.Y + 1)}};
    }
    EXPECT_EQ(InkBounds(b), want);
  }
}

TEST(KeepInside, InkNeverLeavesTheGlass) {
  const Rectangle glass{{0, 0}, {128, 64}};
  struct Case {
    const char* name;
    Point by;
    Rectangle ink;
    Point want;
  };
  const Case cases[] = {
      {"room everywhere", {-2, 2}, {{10, 20}, {100, 40}}, {-2, 2}},
      {"one pixel of room on the left", {-2, -2}, {{1, 20}, {100, 40}}, {-1, -2}},
      {"touching the bottom", {1, 2}, {{10, 20}, {100, 64}}, {1, 0}},
      {"touching the bottom, moving up", {1, -2}, {{10, 20}, {100, 64}}, {1, -2}},
      {"the whole glass lit", {2, 2}, glass, {0, 0}},
      {"nothing lit", {2, 2}, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point got = KeepInside(c.by, c.ink, glass);
    EXPECT_EQ(got, c.want);
    if (!c.ink.Empty()) {
      EXPECT_EQ(c.ink.Add(got).Intersect(glass), c.ink.Add(got));
    }
  }
}

}  // namespace
}  // namespace ostrel::pixel
