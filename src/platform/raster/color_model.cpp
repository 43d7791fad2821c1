#include "platform/raster/raster.h"

namespace platform::raster {

namespace {

// The model of images whose colours are already 16-bit premultiplied RGBA.
class RGBA64Model final : public ColorModel {
 public:
  Color Convert(Color c) const override { return c; }
};

}  // namespace

const ColorModel& rgba64Model() {
  static const RGBA64Model model;
  return model;
}

}  // namespace platform::raster
