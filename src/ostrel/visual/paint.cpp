#include "ostrel/visual/paint.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ostrel::visual::paint {
namespace {

int floor8(int v) {
  return v & ~7;
}

}  // namespace

void lightColumn(VerticalLSB& dst, int x, int top, std::uint32_t bits, const Rectangle& clip) {
  const Rectangle area = dst.Rect.Intersect(clip);
  if (x < area.Min.X || x >= area.Max.X || bits == 0) return;
  // Keep only the rows inside the area: bit i is row top + i.
  const int first = std::max(area.Min.Y - top, 0);
  const int end = std::min(area.Max.Y - top, 32);
  if (first >= end) return;
  std::uint64_t rows = bits;
  rows &= (end >= 32 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1);
  rows &= ~((std::uint64_t{1} << first) - 1);
  if (rows == 0) return;
  // Line the bits up with the bands of eight rows that the bitmap stores.
  const int base = floor8(dst.Rect.Min.Y);
  int band = 0;
  if (top >= base) {
    band = (top - base) / 8;
    rows <<= (top - base) % 8;
  } else {
    rows >>= base - top;  // the rows above the bitmap were cleared just now
  }
  const std::size_t column = static_cast<std::size_t>(x - dst.Rect.Min.X);
  const std::size_t stride = static_cast<std::size_t>(dst.Stride);
  for (std::size_t at = static_cast<std::size_t>(band) * stride + column;
       rows != 0 && at < dst.Pix.size(); at += stride, rows >>= 8) {
    dst.Pix[at] = static_cast<std::uint8_t>(dst.Pix[at] | (rows & 0xFF));
  }
}

void glyph(VerticalLSB& dst, const platform::font::Glyph& g, int left, int top,
           const Rectangle& clip) {
  for (int i = 0; i < platform::font::kGlyphWidth; ++i) {
    lightColumn(dst, left + i, top, g.columns[static_cast<std::size_t>(i)], clip);
  }
}

void text(VerticalLSB& dst, int x, int y, std::string_view ascii, const Rectangle& clip) {
  for (const char c : ascii) {
    glyph(dst, platform::font::glyphFor(static_cast<unsigned char>(c)), x,
          y - platform::font::kAscent, clip);
    x += platform::font::kAdvance;
  }
}

void bigGlyph(VerticalLSB& dst, const platform::font::BigGlyph& g, int left, int top, int scale,
              const Rectangle& clip) {
  for (int x = 0; x < platform::font::kBigWidth; ++x) {
    // The column stretched downwards: each row becomes `scale` rows, written in pieces that
    // fit the 32 bits a column takes at a time.
    for (int y = 0; y < platform::font::kBigHeight; ++y) {
      if (!g.lit(x, y)) continue;
      const std::uint32_t run = scale >= 32 ? ~0U : (1U << scale) - 1;
      for (int dx = 0; dx < scale; ++dx) {
        lightColumn(dst, left + x * scale + dx, top + y * scale, run, clip);
      }
    }
  }
}

void fill(VerticalLSB& dst, const Rectangle& r) {
  for (int top = r.Min.Y; top < r.Max.Y; top += 32) {
    const int rows = std::min(r.Max.Y - top, 32);
    const std::uint32_t bits = rows >= 32 ? ~0U : (1U << rows) - 1;
    for (int x = r.Min.X; x < r.Max.X; ++x) lightColumn(dst, x, top, bits, r);
  }
}

void outline(VerticalLSB& dst, const Rectangle& r) {
  if (r.Empty()) return;
  fill(dst, {r.Min, {r.Max.X, r.Min.Y + 1}});
  fill(dst, {{r.Min.X, r.Max.Y - 1}, r.Max});
  fill(dst, {r.Min, {r.Min.X + 1, r.Max.Y}});
  fill(dst, {{r.Max.X - 1, r.Min.Y}, r.Max});
}

void clear(VerticalLSB& dst) {
  std::fill(dst.Pix.begin(), dst.Pix.end(), std::uint8_t{0});
}

}  // namespace ostrel::visual::paint
