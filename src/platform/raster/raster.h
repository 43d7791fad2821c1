// The 2-D raster vocabulary the displays speak: points, rectangles (inclusive minimum,
// exclusive maximum), colours of four alpha-premultiplied 16-bit components, colour models,
// images and drawable images, and the generic compositing that works through `At` and `Set`
// alone. Value types are thread-safe; an image is used by one thread at a time.
//
//   raster::Draw(panel, panel.Bounds(), picture, {0, 0});          // copy (replace mode)
//   raster::DrawMask(bitmap, cell, raster::opaqueWhite(), glyph, {0, 0});  // colour through mask
#pragma once

#include <cstdint>

namespace platform::raster {

struct Point {
  int X = 0;
  int Y = 0;

  Point Add(Point o) const { return {X + o.X, Y + o.Y}; }
  Point Sub(Point o) const { return {X - o.X, Y - o.Y}; }
  friend bool operator==(const Point&, const Point&) = default;
};

// Min inclusive, Max exclusive. A rectangle with Max.X <= Min.X or Max.Y <= Min.Y is empty.
struct Rectangle {
  Point Min;
  Point Max;

  int Dx() const { return Max.X - Min.X; }
  int Dy() const { return Max.Y - Min.Y; }
  bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
  bool Contains(Point p) const {
    return Min.X <= p.X && p.X < Max.X && Min.Y <= p.Y && p.Y < Max.Y;
  }
  Rectangle Add(Point p) const { return {Min.Add(p), Max.Add(p)}; }
  Rectangle Sub(Point p) const { return {Min.Sub(p), Max.Sub(p)}; }
  // The largest rectangle inside both; an empty rectangle when they do not overlap. Defined
  // here, as Rect is, so that the many small clips of drawing compile inline.
  Rectangle Intersect(const Rectangle& o) const {
    const Rectangle r{{Min.X > o.Min.X ? Min.X : o.Min.X, Min.Y > o.Min.Y ? Min.Y : o.Min.Y},
                      {Max.X < o.Max.X ? Max.X : o.Max.X, Max.Y < o.Max.Y ? Max.Y : o.Max.Y}};
    // One canonical empty rectangle, so that callers comparing results need not care where
    // two disjoint rectangles happened to lie.
    if (r.Empty()) return {};
    return r;
  }
  // Equal when all four coordinates are equal, or when both are empty.
  bool Eq(const Rectangle& o) const;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// Rect(x0, y0, x1, y1) with the coordinates put in order.
inline Rectangle Rect(int x0, int y0, int x1, int y1) {
  return {{x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1}, {x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0}};
}

// A colour as its alpha-premultiplied red, green, blue and alpha, each 0 to 0xFFFF.
struct Color {
  std::uint16_t R = 0;
  std::uint16_t G = 0;
  std::uint16_t B = 0;
  std::uint16_t A = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

// Opaque white: every component at full scale.
constexpr Color opaqueWhite() {
  return {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
}

// Converts any colour to one of the model's own colours.
class ColorModel {
 public:
  virtual ~ColorModel() = default;
  virtual Color Convert(Color c) const = 0;
};

// A colour model that keeps every colour as it is.
const ColorModel& rgba64Model();

class Image {
 public:
  virtual ~Image() = default;
  virtual const raster::ColorModel& ColorModel() const = 0;
  virtual Rectangle Bounds() const = 0;
  // The colour at (x, y); outside the bounds, transparent black.
  virtual Color At(int x, int y) const = 0;
};

class DrawableImage : public Image {
 public:
  virtual void Set(int x, int y, Color c) = 0;
};

// Replace mode: for every point q of r, clipped to dst's bounds and to src's bounds moved so
// that sp lands on r.Min, dst.Set(q, src.At(q - r.Min + sp)).
void Draw(DrawableImage& dst, Rectangle r, const Image& src, Point sp);

// Blends the uniform colour src over dst through mask (Porter-Duff "over", the mask's alpha
// scaling src), for the points of r clipped to dst's bounds and to mask's bounds moved so that
// mp lands on r.Min. Points where the mask is fully transparent are left untouched.
void DrawMask(DrawableImage& dst, Rectangle r, Color src, const Image& mask, Point mp);

// An image of one colour everywhere (unbounded), useful as a source or a mask.
class Uniform final : public Image {
 public:
  explicit Uniform(Color c) : c_(c) {}
  const raster::ColorModel& ColorModel() const override { return rgba64Model(); }
  Rectangle Bounds() const override;  // very large
  Color At(int, int) const override { return c_; }

 private:
  Color c_;
};

}  // namespace platform::raster
