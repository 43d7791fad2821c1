#include "platform/raster/rgba64_image.h"

#include <cstddef>

namespace platform::raster {

RGBA64Image::RGBA64Image(Rectangle r)
    : rect_(r), pix_(static_cast<std::size_t>(r.Dx()) * static_cast<std::size_t>(r.Dy())) {}

std::size_t RGBA64Image::index(int x, int y) const {
  return static_cast<std::size_t>(y - rect_.Min.Y) * static_cast<std::size_t>(rect_.Dx()) +
         static_cast<std::size_t>(x - rect_.Min.X);
}

Color RGBA64Image::At(int x, int y) const {
  if (!rect_.Contains({x, y})) return {};
  return pix_[index(x, y)];
}

void RGBA64Image::Set(int x, int y, Color c) {
  if (rect_.Contains({x, y})) pix_[index(x, y)] = c;
}

}  // namespace platform::raster
