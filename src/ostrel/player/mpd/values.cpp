#include "ostrel/player/mpd/values.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace ostrel::player::mpd {
namespace {

constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The unit names a duration may use, with their length in nanoseconds. µs comes in both its
// micro sign (U+00B5) and Greek mu (U+03BC) spellings, as people type either.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},
    {"\u03bcs", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

std::optional<std::uint64_t> unitLength(std::string_view name) {
  for (const auto& [unit, length] : kUnits) {
    if (unit == name) return length;
  }
  return std::nullopt;
}

// The leading digits as a whole number; empty on overflow beyond 2^63.
std::optional<std::uint64_t> leadingInt(std::string_view& text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (value > kMagnitudeLimit / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > kMagnitudeLimit) return std::nullopt;
  }
  text.remove_prefix(i);
  return value;
}

// The leading digits of a fraction and the power of ten they are scaled by. Digits beyond what
// 63 bits hold are read but no longer change the value: they lie far below a nanosecond.
struct Fraction {
  std::uint64_t digits = 0;
  double scale = 1;
};
Fraction leadingFraction(std::string_view& text) {
  Fraction fraction;
  bool full = false;
  std::size_t i = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (full) continue;
    if (fraction.digits > (kMagnitudeLimit - 1) / 10) {
      full = true;
      continue;
    }
    const std::uint64_t next = fraction.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (next > kMagnitudeLimit) {
      full = true;
      continue;
    }
    fraction.digits = next;
    fraction.scale *= 10;
  }
  text.remove_prefix(i);
  return fraction;
}

}  // namespace

std::optional<int> parseInt(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1U : 0U);
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<int>(negative ? -value : value);
}

std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return std::nullopt;

  std::uint64_t total = 0;
  while (!text.empty()) {
    if (text.front() != '.' && !isDigit(text.front())) return std::nullopt;
    const std::size_t before = text.size();
    const std::optional<std::uint64_t> whole = leadingInt(text);
    if (!whole) return std::nullopt;
    const bool hasWhole = text.size() != before;
    Fraction fraction;
    bool hasFraction = false;
    if (!text.empty() && text.front() == '.') {
      text.remove_prefix(1);
      const std::size_t fractionStart = text.size();
      fraction = leadingFraction(text);
      hasFraction = text.size() != fractionStart;
    }
    if (!hasWhole && !hasFraction) return std::nullopt;

    std::size_t unitEnd = 0;
    while (unitEnd < text.size() && text[unitEnd] != '.' && !isDigit(text[unitEnd])) ++unitEnd;
    if (unitEnd == 0) return std::nullopt;
    const std::optional<std::uint64_t> unit = unitLength(text.substr(0, unitEnd));
    text.remove_prefix(unitEnd);
    if (!unit) return std::nullopt;

    if (*whole > kMagnitudeLimit / *unit) return std::nullopt;
    std::uint64_t part = *whole * *unit;
    if (fraction.digits > 0) {
      // A double keeps the fraction of an hour exact to the nanosecond (at most 3.6e12 ns).
      part += static_cast<std::uint64_t>(static_cast<double>(fraction.digits) *
                                         (static_cast<double>(*unit) / fraction.scale));
      if (part > kMagnitudeLimit) return std::nullopt;
    }
    // Checked before adding: both may be 2^63, and their sum would wrap around to zero.
    if (part > kMagnitudeLimit - total) return std::nullopt;
    total += part;
  }
  if (negative) {
    // -2^63 is the one magnitude that fits only with the minus sign.
    if (total == kMagnitudeLimit)
      return std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::min());
    return std::chrono::nanoseconds(-static_cast<std::int64_t>(total));
  }
  if (total > kMagnitudeLimit - 1) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

std::optional<std::chrono::nanoseconds> parseSeconds(std::string_view text) {
  std::string withUnit;
  withUnit.reserve(text.size() + 1);
  withUnit.append(text);
  withUnit.push_back('s');
  return parseDuration(withUnit);
}

std::optional<platform::text::Time> parseDate(std::string_view text) {
  // Exactly "YYYY-MM-DD": four, two and two digits, nothing before or after.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [text](std::size_t from, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (!isDigit(text[i])) return std::nullopt;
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
