// The SH1106 on the page-panel core (page_panel.h): 132 columns of display memory behind a
// glass of at most 128, page addressing only (the chip has none of the SSD1306's horizontal
// mode, column and page ranges or charge pump), its DC-DC converter feeding the panel. The
// glass begins `offset` columns in, 2 on most 1.3" modules (columns 2–129). Pure functions.
#pragma once

#include <memory>

#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/panel_chip.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::sh1106 {

inline constexpr int kMemoryColumns = 132;
// Where the glass of a 128-column module begins when the block gives no offset.
inline constexpr int kDefaultOffset = 2;

// The chip for a panel of options.W × options.H: a width and a height that are multiples of 8
// from 8 to 128 and from 8 to 64, then an offset from 0 to 132 − width ("invalid offset %d:
// expected 0 to %d for a width of %d").
platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options);

}  // namespace ostrel::hardware::display::sh1106
