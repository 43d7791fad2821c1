#include "platform/raster/raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/raster/rgba64_image.h"

namespace platform::raster {
namespace {

// A picture that records every point it is set at, in call order, including points outside
// its bounds that the picture itself would ignore.
class RecordingImage final : public DrawableImage {
 public:
  explicit RecordingImage(Rectangle r, Color fill) : pixels_(r) {
    for (int y = r.Min.Y; y < r.Max.Y; ++y) {
      for (int x = r.Min.X; x < r.Max.X; ++x) pixels_.Set(x, y, fill);
    }
  }
  const raster::ColorModel& ColorModel() const override { return rgba64Model(); }
  Rectangle Bounds() const override { return pixels_.Bounds(); }
  Color At(int x, int y) const override { return pixels_.At(x, y); }
  void Set(int x, int y, Color c) override {
    sets.push_back({x, y});
    pixels_.Set(x, y, c);
  }

  std::vector<Point> sets;

 private:
  RGBA64Image pixels_;
};

// Every pixel of a test source is opaque and names its own coordinates.
Color colorOf(Point p) {
  return {static_cast<std::uint16_t>(p.X + 1000), static_cast<std::uint16_t>(p.Y + 1000), 0,
          0xFFFF};
}

RGBA64Image namedPixels(Rectangle r) {
  RGBA64Image img(r);
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    for (int x = r.Min.X; x < r.Max.X; ++x) img.Set(x, y, colorOf({x, y}));
  }
  return img;
}

std::vector<Point> pointsOf(Rectangle r) {
  std::vector<Point> points;
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    for (int x = r.Min.X; x < r.Max.X; ++x) points.push_back({x, y});
  }
  return points;
}

constexpr Color kUntouched{1, 2, 3, 0xFFFF};

struct ClipCase {
  const char* name;
  Rectangle dst;
  Rectangle src;
  Rectangle r;
  Point sp;
  Rectangle touched;  // the points of dst that are written, each exactly once
};

TEST(Draw, CopiesOnlyWhereTargetDestinationAndSourceOverlap) {
  const ClipCase cases[] = {
      {"inside everything",
       Rect(0, 0, 8, 6),
       Rect(0, 0, 8, 6),
       Rect(1, 1, 4, 3),
       {1, 1},
       Rect(1, 1, 4, 3)},
      {"target past the left and top",
       Rect(0, 0, 8, 6),
       Rect(-10, -10, 10, 10),
       Rect(-3, -2, 2, 2),
       {0, 0},
       Rect(0, 0, 2, 2)},
      {"target past the right and bottom",
       Rect(0, 0, 8, 6),
       Rect(-10, -10, 20, 20),
       Rect(6, 4, 12, 9),
       {0, 0},
       Rect(6, 4, 8, 6)},
      {"source point shifts the copy",
       Rect(0, 0, 8, 6),
       Rect(0, 0, 8, 6),
       Rect(0, 0, 8, 6),
       {3, 2},
       Rect(0, 0, 5, 4)},
      {"negative source point",
       Rect(0, 0, 8, 6),
       Rect(0, 0, 8, 6),
       Rect(0, 0, 8, 6),
       {-2, -1},
       Rect(2, 1, 8, 6)},
      {"source smaller than target",
       Rect(0, 0, 8, 6),
       Rect(0, 0, 3, 2),
       Rect(2, 2, 8, 6),
       {0, 0},
       Rect(2, 2, 5, 4)},
      {"offset origins",
       Rect(-4, 10, 4, 16),
       Rect(100, 50, 103, 60),
       Rect(-10, 12, 10, 20),
       {95, 50},
       Rect(-4, 12, -2, 16)},
      {"disjoint source",
       Rect(0, 0, 8, 6),
       Rect(20, 20, 30, 30),
       Rect(0, 0, 8, 6),
       {0, 0},
       Rectangle{}},
      {"empty target", Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), Rect(3, 3, 3, 5), {0, 0}, Rectangle{}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingImage dst(c.dst, kUntouched);
    const RGBA64Image src = namedPixels(c.src);
    Draw(dst, c.r, src, c.sp);

    EXPECT_EQ(dst.sets, pointsOf(c.touched));
    for (const Point q : pointsOf(c.dst)) {
      const Color want = c.touched.Contains(q) ? colorOf(q.Sub(c.r.Min).Add(c.sp)) : kUntouched;
      EXPECT_EQ(dst.At(q.X, q.Y), want) << q.X << "," << q.Y;
    }
  }
}

TEST(Draw, ReplacesRatherThanBlends) {
  RGBA64Image dst(Rect(0, 0, 2, 1));
  dst.Set(0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  const Color halfRed{0x4000, 0, 0, 0x8000};
  Draw(dst, dst.Bounds(), Uniform(halfRed), {0, 0});
  EXPECT_EQ(dst.At(0, 0), halfRed);
  EXPECT_EQ(dst.At(1, 0), halfRed);
}

struct BlendCase {
  const char* name;
  Color dst;
  Color src;
  std::uint16_t maskAlpha;
  Color want;
};

TEST(DrawMask, BlendsSourceOverDestinationScaledByMaskAlpha) {
  const Color black{0, 0, 0, 0xFFFF};
  const Color blue{0, 0, 0xFFFF, 0xFFFF};
  const Color halfRed{0x4000, 0, 0, 0x8000};
  const BlendCase cases[] = {
      {"opaque mask replaces", blue, opaqueWhite(), 0xFFFF, opaqueWhite()},
      {"half mask mixes", black, opaqueWhite(), 0x8000, {0x8000, 0x8000, 0x8000, 0xFFFF}},
      {"translucent source over opaque", blue, halfRed, 0xFFFF, {0x4000, 0, 0x7FFF, 0xFFFF}},
      {"translucent source over nothing", Color{}, halfRed, 0xFFFF, halfRed},
      {"faint mask", black, opaqueWhite(), 1, {1, 1, 1, 0xFFFF}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    RGBA64Image dst(Rect(0, 0, 1, 1));
    dst.Set(0, 0, c.dst);
    DrawMask(dst, dst.Bounds(), c.src, Uniform({0, 0, 0, c.maskAlpha}), {0, 0});
    EXPECT_EQ(dst.At(0, 0), c.want);
  }
}

TEST(DrawMask, LeavesPointsUnderATransparentMaskUntouched) {
  // A 3x2 mask at an odd origin: opaque on the diagonal, transparent elsewhere.
  RGBA64Image mask(Rect(10, 20, 13, 22));
  mask.Set(10, 20, opaqueWhite());
  mask.Set(11, 21, opaqueWhite());

  RecordingImage dst(Rect(0, 0, 6, 4), kUntouched);
  DrawMask(dst, Rect(2, 1, 6, 4), opaqueWhite(), mask, {10, 20});

  EXPECT_EQ(dst.sets, (std::vector<Point>{{2, 1}, {3, 2}}));
  for (const Point q : pointsOf(dst.Bounds())) {
    const bool lit = q == Point{2, 1} || q == Point{3, 2};
    EXPECT_EQ(dst.At(q.X, q.Y), lit ? opaqueWhite() : kUntouched) << q.X << "," << q.Y;
  }
}

TEST(DrawMask, ClipsToDestinationAndMask) {
  // A fully opaque 4x4 mask placed so that it hangs over the destination's top-left corner.
  RGBA64Image mask(Rect(0, 0, 4, 4));
  for (const Point q : pointsOf(mask.Bounds())) mask.Set(q.X, q.Y, opaqueWhite());

  RecordingImage dst(Rect(0, 0, 5, 5), kUntouched);
  DrawMask(dst, Rect(-2, -1, 5, 5), opaqueWhite(), mask, {0, 0});

  EXPECT_EQ(dst.sets, pointsOf(Rect(0, 0, 2, 3)));
}

}  // namespace
}  // namespace platform::raster
