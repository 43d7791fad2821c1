// Text on the panels: a line of UTF-8 drawn into any drawable picture with the fixed 7x13
// face, lighting glyph pixels and leaving all others alone. Touches only the picture it is
// given, so it is as thread-safe as that picture.
#pragma once

#include <string_view>

#include "platform/raster/raster.h"

namespace ostrel::hardware::display {

// Draws text with the pen starting at (x, y) on the baseline. Each character lights the set
// pixels of its glyph, in the cell from y - 11 to y + 1 and 6 columns wide, and the pen moves
// on 7 pixels. Characters the face lacks and bytes that are not UTF-8 are drawn as U+FFFD.
// Pixels outside dst's bounds are skipped.
void DrawText(platform::raster::DrawableImage& dst, int x, int y, std::string_view text);

}  // namespace ostrel::hardware::display
