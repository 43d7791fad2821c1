// The GPIO driver over the kernel's GPIO character devices (/dev/gpiochipN, uAPI v2): registers
// every line of the header chip as GPIOn, n and its header position, and the named lines of
// every chip under the kernel's line names. Its pins are used from one thread at a time.
#pragma once

#include "platform/host/driver.h"
#include "platform/host/linux/board.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// The "gpiochip" driver: skipped when /dev has no GPIO chip.
DriverOutcome registerGpioChips(Sys& sys, const Board& board);

}  // namespace platform::host::linux_
