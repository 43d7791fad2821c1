// The one-way link from a display driver to its panel's controller chip, carrying command or
// display-data bytes over I²C or 4-wire SPI, and the functions that open it from a display
// block's settings. A Conn is owned by one display and used from the controller's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/error/error.h"
#include "platform/text/frequency.h"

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

// The serial clock an SSD1306 is rated for (a 100 ns cycle), used unless a block sets its own.
inline constexpr platform::text::Frequency kDefaultSPIClock =
    platform::text::Frequency::hertz(10'000'000);

// The maximum SPI clock a block's `frequency` asks for: kDefaultSPIClock when it is empty.
// Text that is no frequency, or one not above zero, is the error "invalid frequency %q: ...".
platform::Result<platform::text::Frequency> ParseSPIClock(std::string_view text);

// The SPI port `port` (name, alias or number; empty for the lowest-numbered port) with the
// panel's reset pin and data/command pin, clocked at up to `maxClock` in mode 0. Without a dc
// pin the port is set for 9-bit words, which many SPI controllers refuse; where it is taken,
// every Tx fails: 3-wire mode is not implemented.
platform::Result<std::unique_ptr<Conn>> OpenSPI(std::string_view port, std::string_view reset,
                                                std::string_view dc,
                                                platform::text::Frequency maxClock);

// "invalid display mode %q": a block's `mode` names no bus this driver knows.
platform::Error InvalidMode(std::string_view mode);

}  // namespace ostrel::hardware::display
