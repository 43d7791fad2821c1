// Decimal text of binary floats: reading a decimal number into a rounded binary float, and
// printing one in the shortest positional form that reads back to it. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/number/binary_float.h"

namespace platform::number {

// An optional sign, digits with an optional point (at least one digit), then optionally `e`
// or `E` and a signed decimal exponent, or `p` or `P` and a signed binary exponent; or `Inf`
// or `inf` with an optional sign. The value is rounded to `precision` bits, the decimal
// exponent applied through a factor 5^n rounded to precision + 64 bits. std::nullopt on any
// other text or when the binary exponent leaves the 32-bit range.
std::optional<BinaryFloat> parseDecimal(std::string_view text, std::uint32_t precision);

// Positional notation without exponent ("-0", "0.001", "1000", "+Inf", "-Inf") with the
// fewest digits that lie within half a unit in the last place of `precision` bits.
std::string formatShortest(const BinaryFloat& x, std::uint32_t precision);

}  // namespace platform::number
