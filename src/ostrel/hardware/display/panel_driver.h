// What every driver of page-organised panels does with a display block, whatever its chip:
// the options (128 × 64 unless `size` says otherwise; a 180° turn mirrors both ways), the bus
// its `mode` names ("" or "i2c": `bus` and `addr`; "spi": `port`, `reset`, `dc` and
// `frequency`), the chip made for the options, and the panel set up. Runs on the controller's
// thread during start-up.
//
//   Register("sh1106", [](const config::DisplayConfig& block) {
//     return OpenPanelDriver(block, makeChip);
//   });
#pragma once

#include <functional>
#include <memory>

#include "ostrel/config/config.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/panel_chip.h"
#include "ostrel/hardware/hardware.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display {

// The chip for a panel's options, or the error that says which setting it cannot take.
using ChipMaker = std::function<platform::Result<std::unique_ptr<PanelChip>>(const Options&)>;

// The panel for `block`. Errors of options, bus, chip and start-up are returned unchanged, in
// that order; an unknown mode is InvalidMode's error. A rotation by 90° or 270° is drawn
// unrotated, with a warning on the log once the panel is set up.
platform::Result<std::unique_ptr<hardware::Display>> OpenPanelDriver(
    const config::DisplayConfig& block, const ChipMaker& makeChip);

}  // namespace ostrel::hardware::display
