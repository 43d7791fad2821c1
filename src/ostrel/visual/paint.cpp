#include "ostrel/visual/paint.h"

#include <algorithm>
#include <cstdint>

namespace ostrel::visual::paint {

void lightColumn(VerticalLSB& dst, int x, int top, std::uint32_t bits, const Rectangle& clip) {
  dst.LightColumn(x, top, bits, clip);
}

void glyph(VerticalLSB& dst, const platform::font::Glyph& g, int left, int top,
           const Rectangle& clip) {
  dst.LightColumns(left, top, g.columns, clip);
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
  dst.LightRect(r);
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
