#include "platform/text/integer.h"

#include <optional>
#include <string>

#include "platform/text/quote.h"

namespace platform::text {
namespace {

Error numberError(std::string_view function, std::string_view text, const Error& cause) {
  std::string context = "strconv.";
  context += function;
  context += ": parsing ";
  appendQuoted(context, text);
  return Error::wrap(context, cause);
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

// Unsigned digits up to `max`, the one reading rule under every form: the first fault found
// from the left decides, so a value that has already grown past `max` is out of range even when
// a bad character follows. The error's cause is invalidSyntax() or outOfRange().
Result<std::uint32_t> parseUnsigned(std::string_view digits, std::uint32_t base,
                                    std::uint32_t max) {
  if (digits.empty()) return fail(invalidSyntax());
  std::uint64_t value = 0;
  for (const char c : digits) {
    const std::optional<std::uint32_t> d = digitValue(c, base);
    if (!d) return fail(invalidSyntax());
    value = value * base + *d;
    if (value > max) return fail(outOfRange());
  }
  return static_cast<std::uint32_t>(value);
}

struct Signed {
  bool negative = false;
  std::string_view digits;
};

Signed splitSign(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  return {negative, text};
}

constexpr std::uint32_t kSignedLimit = 0x8000'0000u;  // 2^31, the magnitude of the lowest int

std::int32_t withSign(std::uint32_t magnitude, bool negative) {
  return negative ? static_cast<std::int32_t>(0u - magnitude)
                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace

const Error& invalidSyntax() {
  static const Error* const err = new Error("invalid syntax");
  return *err;
}

const Error& outOfRange() {
  static const Error* const err = new Error("value out of range");
  return *err;
}

Result<std::int32_t> parseInt(std::string_view text) {
  const Signed s = splitSign(text);
  const Result<std::uint32_t> magnitude =
      parseUnsigned(s.digits, 10, s.negative ? kSignedLimit : kSignedLimit - 1);
  if (!magnitude) return fail(numberError("Atoi", text, magnitude.error()));
  return withSign(*magnitude, s.negative);
}

Result<std::int32_t> parseInt32(std::string_view text) {
  const Signed s = splitSign(text);
  const Result<std::uint32_t> magnitude = parseUnsigned(s.digits, 10, 0xFFFF'FFFFu);
  if (!magnitude) return fail(numberError("ParseInt", text, magnitude.error()));
  if (s.negative ? *magnitude > kSignedLimit : *magnitude >= kSignedLimit) {
    return fail(numberError("ParseInt", text, outOfRange()));
  }
  return withSign(*magnitude, s.negative);
}

Result<std::uint16_t> parseHex16(std::string_view text) {
  const Result<std::uint32_t> value = parseUnsigned(text, 16, 0xFFFF);
  if (!value) return fail(numberError("ParseUint", text, value.error()));
  return static_cast<std::uint16_t>(*value);
}

}  // namespace platform::text
