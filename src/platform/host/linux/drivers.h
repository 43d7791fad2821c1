// The Linux host drivers, in the order Init runs them: board detection ("rpi"), the GPIO
// chips ("gpiochip"), the I²C buses ("i2c-dev") and the SPI ports ("spidev"), all reaching the
// devices through one Sys. register.cpp registers them on the real kernel at program
// initialisation; tests build them on a fake one.
#pragma once

#include <vector>

#include "platform/host/driver.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// The drivers keep a reference to `sys`, which must outlive them.
std::vector<Driver> drivers(Sys& sys);

}  // namespace platform::host::linux_
