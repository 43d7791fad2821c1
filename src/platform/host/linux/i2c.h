// The I²C driver over i2c-dev (/dev/i2c-N): registers each bus as "I2CN", "/dev/i2c-N" and "N",
// and opens it as a bus whose every Tx is one I2C_RDWR write message. A bus is used from one
// thread at a time.
#pragma once

#include <memory>

#include "platform/host/driver.h"
#include "platform/host/host.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// The "i2c-dev" driver: skipped when /dev has no I²C bus.
DriverOutcome registerI2CBuses(Sys& sys);

// Opens /dev/i2c-<number> and reads what the adapter can do.
Result<std::shared_ptr<I2CBus>> openI2CBus(Sys& sys, int number);

}  // namespace platform::host::linux_
