// Whole numbers in display settings (panel sizes, bus addresses), read strictly and failing
// with the messages users of the original tooling know: `strconv.ParseInt: parsing "64x2":
// invalid syntax`, `strconv.ParseUint: parsing "10000": value out of range`. Stateless;
// thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::hardware::display {

// The causes wrapped by the number errors, for callers that test for them with `is`.
const platform::Error& invalidSyntax();  // "invalid syntax"
const platform::Error& outOfRange();     // "value out of range"

// Decimal digits with an optional leading "+" or "-" and nothing else, fitting 32 bits.
platform::Result<std::int32_t> parseInt32(std::string_view text);

// Hexadecimal digits of either case, no sign and no prefix, fitting 16 bits.
platform::Result<std::uint16_t> parseHex16(std::string_view text);

}  // namespace ostrel::hardware::display
