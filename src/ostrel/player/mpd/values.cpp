#include "ostrel/player/mpd/values.h"

#include <cstdint>
#include <string>

#include "platform/text/duration.h"
#include "platform/text/integer.h"

namespace ostrel::player::mpd {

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
