#include "platform/raster/raster.h"

namespace platform::raster {

bool Rectangle::Eq(const Rectangle& o) const {
  return *this == o || (Empty() && o.Empty());
}

}  // namespace platform::raster
