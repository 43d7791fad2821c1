#include "platform/raster/raster.h"

#include <gtest/gtest.h>

namespace platform::raster {
namespace {

struct IntersectCase {
  Rectangle a;
  Rectangle b;
  Rectangle want;
};

TEST(Rectangle, IntersectKeepsTheCommonPartOrGivesTheZeroRectangle) {
  const IntersectCase cases[] = {
      {Rect(0, 0, 10, 10), Rect(2, 3, 5, 7), Rect(2, 3, 5, 7)},            // inside
      {Rect(0, 0, 10, 10), Rect(-5, -5, 3, 20), Rect(0, 0, 3, 10)},        // overlapping
      {Rect(-8, -8, -2, -2), Rect(-4, -20, 9, -3), Rect(-4, -8, -2, -3)},  // negative
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), Rect(0, 0, 0, 0)},         // touching edges
      {Rect(0, 0, 4, 4), Rect(50, 60, 70, 80), Rect(0, 0, 0, 0)},          // disjoint
      {Rect(0, 0, 4, 4), Rect(2, 2, 2, 9), Rect(0, 0, 0, 0)},              // empty operand
  };
  for (const IntersectCase& c : cases) {
    EXPECT_EQ(c.a.Intersect(c.b), c.want);
    EXPECT_EQ(c.b.Intersect(c.a), c.want);
  }
}

TEST(Rectangle, EqTreatsAllEmptyRectanglesAsEqual) {
  EXPECT_TRUE(Rect(1, 2, 3, 4).Eq(Rect(1, 2, 3, 4)));
  EXPECT_FALSE(Rect(1, 2, 3, 4).Eq(Rect(1, 2, 3, 5)));
  EXPECT_TRUE(Rect(5, 5, 5, 9).Eq(Rect(0, 3, 7, 3)));
  EXPECT_TRUE((Rectangle{{4, 4}, {1, 1}}).Eq(Rectangle{}));
  EXPECT_FALSE(Rect(0, 0, 1, 1).Eq(Rectangle{}));
}

TEST(Rectangle, RectPutsCornersInOrder) {
  EXPECT_EQ(Rect(5, 9, 1, 2), (Rectangle{{1, 2}, {5, 9}}));
  EXPECT_EQ(Rect(-1, 3, -7, -3), (Rectangle{{-7, -3}, {-1, 3}}));
}

}  // namespace
}  // namespace platform::raster
