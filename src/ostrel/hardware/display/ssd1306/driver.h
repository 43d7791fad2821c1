// The display driver "ssd1306", registered with the display registry while the program
// initialises: a display block becomes an SSD1306 panel on I²C or SPI. Programs must link
// this library whole ($<LINK_LIBRARY:WHOLE_ARCHIVE,ostrel_display_ssd1306>), as nothing refers
// to the registration. Runs on the controller's thread during start-up.
#pragma once

#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/hardware/hardware.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::ssd1306 {

// The panel for `block`: its options (128 × 64 unless `size` says otherwise; a 180° rotation
// mirrors both ways), the bus its `mode` names ("" or "i2c": `bus` and `addr`; "spi": `port`,
// `reset`, `dc` and `frequency`), and the initialised display. Errors of options, bus and
// panel are returned unchanged; an unknown mode is InvalidMode's error. A rotation by 90° or
// 270° is drawn unrotated, with a warning on the log.
platform::Result<std::unique_ptr<hardware::Display>> newDriver(const config::DisplayConfig& block);

}  // namespace ostrel::hardware::display::ssd1306
