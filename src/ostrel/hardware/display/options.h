// A display block's settings after parsing, as drivers consume them: panel size, rotation,
// mirroring and the backlight pin. Plain value type, owned by the driver that asked for it.
#pragma once

#include <string_view>

#include "ostrel/config/config.h"
#include "ostrel/hardware/display/rotation.h"
#include "platform/error/error.h"
#include "platform/host/host.h"
#include "platform/raster/raster.h"

namespace ostrel::hardware::display {

struct Options {
  int W = 0;
  int H = 0;
  Rotation Rotate = Rotation::None;
  bool Flip = false;    // rows scanned bottom to top (mirrored top to bottom)
  bool Mirror = false;  // columns mapped right to left (mirrored left to right)
  platform::host::Pin* Backlight = nullptr;  // none when null
  bool Sequential = false;     // the panel's row pins are wired in sequence, not alternately
  bool SwapTopBottom = false;  // the two halves of the row pins are swapped
};

// The block's size, rotation, backlight and flip, in that order, stopping at the first error.
// `flip` sets both Flip and Mirror. Sizes are not range-checked here: drivers reject what they
// cannot drive.
platform::Result<Options> ParseOptions(const config::DisplayConfig& block, int width, int height);

// "widthxheight" with a lower-case x, either side may be left out for its default; the empty
// text gives both defaults. The result is (width, height).
platform::Result<platform::raster::Point> ParseSize(std::string_view text, int width, int height);

}  // namespace ostrel::hardware::display
