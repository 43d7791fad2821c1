// The SSD1306 on the page-panel core (page_panel.h): 128 columns of eight pages, set up by
// getInitCmd (init_cmd.h), each run of a page addressed by its page and start column.
// Pure functions; the panel they make is used from the controller's thread only.
#pragma once

#include <memory>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/page_panel.h"
#include "ostrel/hardware/display/panel_chip.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::ssd1306 {

// The chip for a panel of options.W × options.H: a width that is a multiple of 8 from 8 to
// 128, then a height that is a multiple of 8 from 8 to 64 ("invalid width %d", "invalid
// height %d"), and no offset but 0.
platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options);

// The chip's checks, then the panel on `conn` with its initialisation sequence sent in one
// command transfer; an error leaves no display.
platform::Result<std::unique_ptr<PagePanel>> newDisplay(std::unique_ptr<Conn> conn,
                                                        const Options& options);

}  // namespace ostrel::hardware::display::ssd1306
