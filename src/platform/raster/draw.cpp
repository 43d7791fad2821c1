#include "platform/raster/raster.h"

#include <cstdint>

namespace platform::raster {

namespace {

constexpr std::uint32_t kFull = 0xFFFF;

// Porter-Duff "over" of src scaled by the mask alpha ma onto d, in 16-bit premultiplied
// arithmetic. For premultiplied colours (components never above alpha) every sum stays below
// 2^32.
std::uint16_t over(std::uint32_t d, std::uint32_t s, std::uint32_t keep, std::uint32_t ma) {
  return static_cast<std::uint16_t>((d * keep + s * ma) / kFull);
}

}  // namespace

void Draw(DrawableImage& dst, Rectangle r, const Image& src, Point sp) {
  const Point shift = r.Min.Sub(sp);  // from source coordinates to destination coordinates
  const Rectangle clipped = r.Intersect(dst.Bounds()).Intersect(src.Bounds().Add(shift));
  for (int y = clipped.Min.Y; y < clipped.Max.Y; ++y) {
    for (int x = clipped.Min.X; x < clipped.Max.X; ++x) {
      dst.Set(x, y, src.At(x - shift.X, y - shift.Y));
    }
  }
}

void DrawMask(DrawableImage& dst, Rectangle r, Color src, const Image& mask, Point mp) {
  const Point shift = r.Min.Sub(mp);  // from mask coordinates to destination coordinates
  const Rectangle clipped = r.Intersect(dst.Bounds()).Intersect(mask.Bounds().Add(shift));
  for (int y = clipped.Min.Y; y < clipped.Max.Y; ++y) {
    for (int x = clipped.Min.X; x < clipped.Max.X; ++x) {
      const std::uint32_t ma = mask.At(x - shift.X, y - shift.Y).A;
      if (ma == 0) continue;  // transparent mask: "over" would leave the pixel as it is
      const Color d = dst.At(x, y);
      const std::uint32_t keep = kFull - std::uint32_t{src.A} * ma / kFull;
      dst.Set(x, y,
              {over(d.R, src.R, keep, ma), over(d.G, src.G, keep, ma), over(d.B, src.B, keep, ma),
               over(d.A, src.A, keep, ma)});
    }
  }
}

}  // namespace platform::raster
