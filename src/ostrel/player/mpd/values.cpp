#include "ostrel/player/mpd/values.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/text/duration.h"
#include "platform/text/integer.h"

namespace ostrel::player::mpd {
namespace {

// Digits with at most one decimal point among them and an optional plus sign before them, as
// a number of seconds is written; nothing else.
bool plainNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

std::optional<int> parseInt(std::string_view text) {
  const platform::Result<std::int32_t> value = platform::text::parseInt(text);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::chrono::nanoseconds> parseSeconds(std::string_view text) {
  std::string withUnit;
  withUnit.reserve(text.size() + 1);
  withUnit.append(text);
  withUnit.push_back('s');
  return platform::text::parseDuration(withUnit);
}

std::chrono::nanoseconds parseSpan(std::string_view text) {
  if (const std::optional<std::chrono::nanoseconds> read = parseSeconds(text)) {
    return std::clamp(*read, std::chrono::nanoseconds(0), kLongestSpan);
  }
  // A plain number that does not read is one too long for 64 bits of nanoseconds.
  return plainNumber(text) ? kLongestSpan : std::chrono::nanoseconds(0);
}

std::optional<platform::text::Time> parseDate(std::string_view text) {
  // Exactly "YYYY-MM-DD": four, two and two digits, nothing before or after.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [text](std::size_t from, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const std::optional<int> year = number(0, 4);
  const std::optional<int> month = number(5, 2);
  const std::optional<int> day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  return platform::text::Time::utcDate(*year, static_cast<unsigned>(*month),
                                       static_cast<unsigned>(*day));
}

}  // namespace ostrel::player::mpd
