// Bus addresses of display controllers as users write them: hexadecimal with or without
// "0x", so that "3c", "3C" and "0x3c" all name the usual SSD1306 address. Stateless;
// thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::hardware::display {

// The address for "0x3c", "0X3C", "3c" (never decimal: "60" is 0x60), up to 0xFFFF; the error
// of InvalidAddr otherwise.
platform::Result<std::uint16_t> ParseAddr(std::string_view text);

// "invalid address %q: %w", keeping `cause` (the number parser's error) attached.
platform::Error InvalidAddr(std::string_view text, const platform::Error& cause);

}  // namespace ostrel::hardware::display
