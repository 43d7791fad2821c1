// The one-way link from a display driver to its panel's controller chip, carrying command or
// display-data bytes over I²C or 4-wire SPI, and the functions that open it from a display
// block's settings. A Conn is owned by one display and used from the controller's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::hardware::display {

class Conn {
 public:
  virtual ~Conn() = default;
  // Sends `bytes` as commands (`command` true) or display data, in one bus transaction, and
  // returns the bus's error unchanged.
  virtual platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) = 0;
};

// The device at address `addr` (hexadecimal text, see ParseAddr) on the I²C bus `bus` (name,
// alias or number; empty for the lowest-numbered bus). The bus runs at the speed the system
// gave it.
platform::Result<std::unique_ptr<Conn>> OpenI2C(std::string_view bus, std::string_view addr);

// The SPI port `port` (name, alias or number; empty for the lowest-numbered port) with the
// panel's reset pin and data/command pin, clocked at up to 100 MHz in mode 0. Without a dc
// pin the port is set for 9-bit words, but every Tx then fails: 3-wire mode is not
// implemented.
platform::Result<std::unique_ptr<Conn>> OpenSPI(std::string_view port, std::string_view reset,
                                                std::string_view dc);

// "invalid display mode %q": a block's `mode` names no bus this driver knows.
platform::Error InvalidMode(std::string_view mode);

}  // namespace ostrel::hardware::display
