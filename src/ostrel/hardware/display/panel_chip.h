// What one controller chip of page-organised monochrome panels brings to the driver core
// (page_panel.h): its name, the bytes that set it up and how a run of a page is addressed. The
// core does everything else the same way for every chip. A chip object is made for one panel's
// options, once they are checked, and is only read afterwards.
//
//   class Chip final : public PanelChip { ... };   // in hardware/display/<chip>/
//   OpenPagePanel(std::move(conn), std::make_unique<Chip>(options), options);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/hardware/display/options.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display {

// The commands that place a chip's write pointer in page addressing: the page (0xB0 + page),
// then the column's low and high nibbles (0x00 + low, 0x10 + high). The chips of this family
// share them; each says which memory column a picture's column lands in.
inline std::array<std::uint8_t, 3> pageAndColumn(int page, int memoryColumn) {
  return {
      static_cast<std::uint8_t>(0xB0 | page),
      static_cast<std::uint8_t>(memoryColumn & 0x0F),
      static_cast<std::uint8_t>(0x10 | ((memoryColumn >> 4) & 0x0F)),
  };
}

class PanelChip {
 public:
  virtual ~PanelChip() = default;

  // The driver's registered name, "ssd1306".
  virtual std::string Type() const = 0;
  // The commands, sent in one transfer, that bring the chip from power-on or any state to the
  // panel's setup, with the display memory shown in normal polarity (a set bit lit) and the
  // panel switched on.
  virtual std::vector<std::uint8_t> StartUp() const = 0;
  // The commands after which display data lands at `column` of `page` of the picture, column 0
  // being the glass's left edge as the picture stands.
  virtual std::array<std::uint8_t, 3> Address(int page, int column) const = 0;
  // The contrast its start-up bytes set: the configured one, or the chip's own.
  virtual std::uint8_t Contrast() const = 0;
};

// The checks chips share. A width or height of the panel: a multiple of 8 from `min` to
// `max`, else "invalid <side> <value>: expected a multiple of 8 from <min> to <max>".
platform::Status checkSide(std::string_view side, int value, int min, int max);
// A chip whose glass starts at its first memory column takes no offset but 0: else "invalid
// offset <value>: expected 0 for an <type>".
platform::Status checkNoOffset(const Options& options, std::string_view type);

}  // namespace ostrel::hardware::display
