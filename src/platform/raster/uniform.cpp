#include "platform/raster/raster.h"

namespace platform::raster {

// Large enough to cover any picture, small enough that clipping arithmetic (adding the offset
// between two images to these corners) cannot overflow a 32-bit int.
Rectangle Uniform::Bounds() const {
  constexpr int kReach = 1'000'000'000;
  return {{-kReach, -kReach}, {kReach, kReach}};
}

}  // namespace platform::raster
