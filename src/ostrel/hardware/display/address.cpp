#include "ostrel/hardware/display/address.h"

#include "platform/text/integer.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {

platform::Result<std::uint16_t> ParseAddr(std::string_view text) {
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  platform::Result<std::uint16_t> value = platform::text::parseHex16(digits);
  if (!value) return platform::fail(InvalidAddr(text, value.error()));
  return value;
}

platform::Error InvalidAddr(std::string_view text, const platform::Error& cause) {
  return platform::Error::wrap("invalid address " + platform::text::quote(text), cause);
}

}  // namespace ostrel::hardware::display
