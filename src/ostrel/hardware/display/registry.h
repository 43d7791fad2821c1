// The registry of display drivers: driver names (matched exactly, letter case included) to
// the constructors that turn a display block into a working display. Filled while the program
// initialises, before main, and only read afterwards; every operation is thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ostrel/config/config.h"
#include "ostrel/hardware/hardware.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display {

using Opener =
    std::function<platform::Result<std::unique_ptr<Display>>(const config::DisplayConfig&)>;

// Adds a driver. A name registered twice is a programming error: the program stops at once
// with "driver <name> is already registered" on standard error.
void Register(const std::string& name, Opener opener);

// The display the block's `type` driver makes of the whole block, or its error unchanged;
// "display driver %q is unknown" when no driver has that name.
platform::Result<std::unique_ptr<Display>> Load(const config::DisplayConfig& block);

}  // namespace ostrel::hardware::display
