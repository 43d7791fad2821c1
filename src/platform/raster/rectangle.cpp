#include "platform/raster/raster.h"

#include <algorithm>
#include <utility>

namespace platform::raster {

Rectangle Rectangle::Intersect(const Rectangle& o) const {
  const Rectangle r{{std::max(Min.X, o.Min.X), std::max(Min.Y, o.Min.Y)},
                    {std::min(Max.X, o.Max.X), std::min(Max.Y, o.Max.Y)}};
  // One canonical empty rectangle, so that callers comparing results need not care where
  // two disjoint rectangles happened to lie.
  if (r.Empty()) return {};
  return r;
}

bool Rectangle::Eq(const Rectangle& o) const {
  return *this == o || (Empty() && o.Empty());
}

Rectangle Rect(int x0, int y0, int x1, int y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {{x0, y0}, {x1, y1}};
}

}  // namespace platform::raster
