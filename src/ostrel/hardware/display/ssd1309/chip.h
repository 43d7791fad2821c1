// The SSD1309 on the page-panel core (page_panel.h): the SSD1306's command set and 128 × 64
// memory without its charge pump, the panel's supply coming from the module, set up with the
// SSD1309's own sequence and driven in page addressing. Pure functions.
#pragma once

#include <memory>

#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/panel_chip.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::ssd1309 {

// The chip for a panel of options.W × options.H: a width that is a multiple of 8 from 8 to
// 128, then a height that is a multiple of 8 from 16 to 64 (the chip scans 16 rows at least),
// and no offset but 0.
platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options);

}  // namespace ostrel::hardware::display::ssd1309
