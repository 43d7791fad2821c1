#include "ostrel/hardware/display/draw.h"

#include <cstddef>

#include "ostrel/pixel/pixel.h"
#include "platform/font/font.h"
#include "platform/unicode/unicode.h"

namespace ostrel::hardware::display {

namespace font = platform::font;
namespace raster = platform::raster;

void DrawText(raster::DrawableImage& dst, int x, int y, std::string_view text) {
  // The glyph is blended over the picture, so only its set pixels change: text drawn on a
  // picture that already has something on it never erases it. On the panels' own bitmap that
  // is lighting the glyph's bits within its cell, a column's bits a band of eight rows at a
  // time; any other picture takes the glyph through the mask.
  auto* const bitmap = dynamic_cast<pixel::VerticalLSB*>(&dst);
  const raster::Color on = pixel::Monochrome{1};
  raster::Point pen{x, y};
  for (std::size_t at = 0; at < text.size();) {
    // An invalid byte decodes as U+FFFD of length one, so the next byte starts a character.
    const platform::unicode::Decoded d = platform::unicode::decodeUtf8(text, at);
    at += d.length;
    const font::Glyph& glyph = font::glyphFor(d.rune);
    const raster::Rectangle cell = font::cellAt(pen);
    if (bitmap != nullptr) {
      bitmap->LightColumns(cell.Min.X, cell.Min.Y, glyph.columns, cell);
    } else {
      raster::DrawMask(dst, cell, on, font::GlyphMask(glyph), {0, 0});
    }
    pen.X += font::kAdvance;
  }
}

}  // namespace ostrel::hardware::display
