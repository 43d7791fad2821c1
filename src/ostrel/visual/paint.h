// Painting on a panel's bitmap without going through the generic compositing: glyphs, filled
// and outlined rectangles, each a few byte operations per column. Everything is clipped to the
// bitmap and to the clip rectangle given. Touches only the bitmap it is given.
#pragma once

#include <cstdint>
#include <string_view>

#include "ostrel/pixel/pixel.h"
#include "platform/font/font.h"

namespace ostrel::visual::paint {

using pixel::Rectangle;
using pixel::VerticalLSB;

// Lights, in column x, the rows top + i for every set bit i of `bits` (i < 32) that lies inside
// `clip` and the bitmap (VerticalLSB::LightColumn).
void lightColumn(VerticalLSB& dst, int x, int top, std::uint32_t bits, const Rectangle& clip);

// Lights the set pixels of a 7x13 glyph whose cell has its top left corner at (left, top).
void glyph(VerticalLSB& dst, const platform::font::Glyph& g, int left, int top,
           const Rectangle& clip);

// Lights the glyphs of ASCII text in the basic face, the pen starting at x with the baseline
// at y; meant for digits and labels the program writes itself.
void text(VerticalLSB& dst, int x, int y, std::string_view ascii, const Rectangle& clip);

// Lights the set pixels of a large glyph, each as a scale × scale square, its cell's top left
// corner at (left, top).
void bigGlyph(VerticalLSB& dst, const platform::font::BigGlyph& g, int left, int top, int scale,
              const Rectangle& clip);

// Lights every pixel of r.
void fill(VerticalLSB& dst, const Rectangle& r);

// Lights the one-pixel border of r.
void outline(VerticalLSB& dst, const Rectangle& r);

// Turns every pixel of the bitmap off.
void clear(VerticalLSB& dst);

}  // namespace ostrel::visual::paint
