// The display driver "sh1106", registered with the display registry while the program
// initialises: a display block becomes an SH1106 panel on I²C or SPI. Programs link this
// library whole (ostrel_link_registrations), as nothing refers to the registration. Runs on
// the controller's thread during start-up.
#pragma once

#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/hardware/hardware.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::sh1106 {

// The panel for `block`, as OpenPanelDriver (panel_driver.h) makes it with this chip.
platform::Result<std::unique_ptr<hardware::Display>> newDriver(const config::DisplayConfig& block);

}  // namespace ostrel::hardware::display::sh1106
