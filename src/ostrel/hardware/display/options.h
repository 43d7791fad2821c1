// A display block's settings after parsing, as drivers consume them: panel size, rotation,
// mirroring, the backlight pin, the glass's first column and the contrast. Plain value type, owned
// by the driver that asked for it.
#pragma once

#include <cstdint>
#include <optional>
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
  // The memory column where the glass begins, as the block wrote it; none: the chip's own
  // default. Its range depends on the chip and the width, which the driver checks.
  std::optional<int> Offset;
  std::optional<std::uint8_t> Contrast;  // none: the start-up sequence's own
};

// The block's size, rotation, backlight, flip, offset and contrast, in that order, stopping at
// the first error. `flip` sets both Flip and Mirror. A contrast outside 0 to 255 is the error
// "invalid contrast %d: expected 0 to 255". Sizes and offsets are not range-checked here:
// drivers reject what their chip cannot drive.
platform::Result<Options> ParseOptions(const config::DisplayConfig& block, int width, int height);

// "widthxheight" with a lower-case x, either side may be left out for its default; the empty
// text gives both defaults. The result is (width, height).
platform::Result<platform::raster::Point> ParseSize(std::string_view text, int width, int height);

}  // namespace ostrel::hardware::display
