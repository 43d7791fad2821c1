#include "ostrel/hardware/display/number.h"

#include <optional>
#include <string>

#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

platform::Error numberError(std::string_view function, std::string_view text,
                            const platform::Error& cause) {
  std::string context = "strconv.";
  context += function;
  context += ": parsing ";
  platform::text::appendQuoted(context, text);
  return platform::Error::wrap(context, cause);
}

// The value of the digit `c` in `base`, or nothing when it is no digit of that base.
std::optional<std::uint32_t> digitValue(char c, std::uint32_t base) {
  std::uint32_t d = 0;
  if (c >= '0' && c <= '9') {
    d = static_cast<std::uint32_t>(c - '0');
  } else if (c >= 'a' && c <= 'z') {
    d = static_cast<std::uint32_t>(c - 'a') + 10;
  } else if (c >= 'A' && c <= 'Z') {
    d = static_cast<std::uint32_t>(c - 'A') + 10;
  } else {
    return std::nullopt;
  }
  if (d >= base) return std::nullopt;
  return d;
}

// Unsigned digits up to `max`. The first fault found from the left decides: a value that has
// already grown past `max` is out of range even when a bad character follows.
platform::Result<std::uint32_t> parseUnsigned(std::string_view digits, std::uint32_t base,
                                              std::uint32_t max, std::string_view function) {
  if (digits.empty()) return platform::fail(numberError(function, digits, invalidSyntax()));
  std::uint64_t value = 0;
  for (const char c : digits) {
    const std::optional<std::uint32_t> d = digitValue(c, base);
    if (!d) return platform::fail(numberError(function, digits, invalidSyntax()));
    value = value * base + *d;
    if (value > max) return platform::fail(numberError(function, digits, outOfRange()));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

const platform::Error& invalidSyntax() {
  static const platform::Error* const err = new platform::Error("invalid syntax");
  return *err;
}

const platform::Error& outOfRange() {
  static const platform::Error* const err = new platform::Error("value out of range");
  return *err;
}

platform::Result<std::int32_t> parseInt32(std::string_view text) {
  constexpr std::string_view kFunction = "ParseInt";
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);

  // The magnitude may use the whole unsigned range before the sign decides what fits, so
  // that "2147483648x" is a syntax error and "-2147483648" a valid number.
  const platform::Result<std::uint32_t> magnitude =
      parseUnsigned(digits, 10, 0xFFFF'FFFFu, kFunction);
  if (!magnitude && !platform::is(magnitude.error(), outOfRange())) {
    return platform::fail(numberError(kFunction, text, invalidSyntax()));
  }
  constexpr std::uint32_t kLimit = 0x8000'0000u;  // 2^31
  if (!magnitude || (negative ? *magnitude > kLimit : *magnitude >= kLimit)) {
    return platform::fail(numberError(kFunction, text, outOfRange()));
  }
  return negative ? static_cast<std::int32_t>(0u - *magnitude)
                  : static_cast<std::int32_t>(*magnitude);
}

platform::Result<std::uint16_t> parseHex16(std::string_view text) {
  const platform::Result<std::uint32_t> value = parseUnsigned(text, 16, 0xFFFF, "ParseUint");
  if (!value) return platform::fail(value.error());
  return static_cast<std::uint16_t>(*value);
}

}  // namespace ostrel::hardware::display
