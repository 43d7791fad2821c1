// A full-colour picture that keeps every pixel as a 16-bit premultiplied colour: the neutral
// image for composing, converting and checking pictures. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/raster/raster.h"

namespace platform::raster {

class RGBA64Image final : public DrawableImage {
 public:
  // Every pixel of r transparent black; r must have non-negative width and height.
  explicit RGBA64Image(Rectangle r);

  const raster::ColorModel& ColorModel() const override { return rgba64Model(); }
  Rectangle Bounds() const override { return rect_; }
  Color At(int x, int y) const override;
  // Does nothing outside the bounds.
  void Set(int x, int y, Color c) override;

 private:
  std::size_t index(int x, int y) const;

  Rectangle rect_;
  std::vector<Color> pix_;
};

}  // namespace platform::raster
