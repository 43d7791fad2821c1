#include "ostrel/hardware/display/options.h"

#include <string>

#include "ostrel/hardware/hardware.h"
#include "platform/text/integer.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {

platform::Result<Options> ParseOptions(const config::DisplayConfig& block, int width, int height) {
  const platform::Result<platform::raster::Point> size = ParseSize(block.Size, width, height);
  if (!size) return platform::fail(size.error());
  const platform::Result<Rotation> rotate = ParseRotation(block.Rotate);
  if (!rotate) return platform::fail(rotate.error());
  platform::host::Pin* backlight = nullptr;
  if (!block.BL.empty()) {
    const platform::Result<platform::host::Pin*> pin = LookupPin(block.BL);
    if (!pin) return platform::fail(pin.error());
    backlight = *pin;
  }
  std::optional<std::uint8_t> contrast;
  if (block.Contrast) {
    if (*block.Contrast < 0 || *block.Contrast > 255) {
      return platform::fail("invalid contrast " + std::to_string(*block.Contrast) +
                            ": expected 0 to 255");
    }
    contrast = static_cast<std::uint8_t>(*block.Contrast);
  }
  // The block's single `flip` turns the picture upside down, which takes both mirrorings.
  return Options{.W = size->X,
                 .H = size->Y,
                 .Rotate = *rotate,
                 .Flip = block.Flip,
                 .Mirror = block.Flip,
                 .Backlight = backlight,
                 .Sequential = false,
                 .SwapTopBottom = false,
                 .Offset = block.Offset,
                 .Contrast = contrast};
}

platform::Result<platform::raster::Point> ParseSize(std::string_view text, int width, int height) {
  if (text.empty()) return platform::raster::Point{width, height};
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) {
    return platform::fail("incorrect size specifier " + platform::text::quote(text) +
                          ": expected `widthxheight`");
  }
  // A leading x leaves out the width, even when nothing follows it ("x" alone has an empty
  // height); otherwise a trailing x leaves out the height.
  const bool hasWidth = x > 0;
  const bool hasHeight = x == 0 || x + 1 < text.size();
  if (hasWidth) {
    const platform::Result<std::int32_t> w = platform::text::parseInt32(text.substr(0, x));
    if (!w) return platform::fail(w.error());
    width = *w;
  }
  if (hasHeight) {
    const platform::Result<std::int32_t> h = platform::text::parseInt32(text.substr(x + 1));
    if (!h) return platform::fail(h.error());
    height = *h;
  }
  return platform::raster::Point{width, height};
}

}  // namespace ostrel::hardware::display
