// Whole numbers read strictly from text (MPD's answers, display settings), failing with the
// messages users know from the logs of Go-based player tools:
// `strconv.Atoi: parsing "x": invalid syntax`, `strconv.ParseUint: parsing "10000": value out of
// range`. Digits are read from the left and the first fault found decides. Pure functions;
// thread-safe.
//
//   platform::Result<int> bits = platform::text::parseInt("16");
//   if (!bits && platform::is(bits.error(), platform::text::outOfRange())) ...
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error/error.h"

namespace platform::text {

// The causes wrapped by the errors below, for callers that test for them with `is`.
const Error& invalidSyntax();  // "invalid syntax"
const Error& outOfRange();     // "value out of range"

// Decimal digits with an optional leading "+" or "-", within the range of a 32-bit int; out of
// range as soon as the digits read so far leave it ("2147483648x" is out of range). Errors
// name strconv.Atoi.
Result<std::int32_t> parseInt(std::string_view text);

// The same digits, but they may first fill 32 unsigned bits before the sign decides what fits
// ("2147483648x" is a syntax error, "4294967296x" out of range). Errors name strconv.ParseInt.
Result<std::int32_t> parseInt32(std::string_view text);

// Hexadecimal digits of either case, no sign and no prefix, within 16 bits; out of range as
// soon as the digits read so far exceed 0xffff. Errors name strconv.ParseUint.
Result<std::uint16_t> parseHex16(std::string_view text);

}  // namespace platform::text
