// Finds the device files of one kind in /dev by their numbered names: gpiochip0, i2c-1,
// spidev0.1. Thread-safe as far as the Sys it is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

struct DeviceFile {
  std::string path;          // "/dev/spidev0.1"
  std::vector<int> numbers;  // {0, 1}
};

// The files in /dev named `prefix` followed by `count` decimal numbers separated by dots,
// ordered by their numbers. The error reads "list /dev: <reason>".
Result<std::vector<DeviceFile>> findDevices(Sys& sys, std::string_view prefix, std::size_t count);

}  // namespace platform::host::linux_
