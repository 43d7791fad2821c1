#include "platform/text/duration.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace platform::text {
namespace {

// Text is built backwards from the unit at the end, so each step prepends.
class ReverseText {
 public:
  void put(char c) { buf_[--start_] = c; }
  void put(std::string_view s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) put(*it);
  }
  void putInt(std::uint64_t v) {
    do {
      put(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v != 0);
  }
  // Writes v mod 10^prec as a fraction (".25") without trailing zeros, or nothing when it is
  // zero, and returns v / 10^prec.
  std::uint64_t putFraction(std::uint64_t v, int prec) {
    bool printing = false;
    for (int i = 0; i < prec; ++i) {
      const std::uint64_t digit = v % 10;
      printing = printing || digit != 0;
      if (printing) put(static_cast<char>('0' + digit));
      v /= 10;
    }
    if (printing) put('.');
    return v;
  }
  std::string text() const { return std::string(buf_ + start_, sizeof buf_ - start_); }

 private:
  char buf_[32] = {};
  std::size_t start_ = sizeof buf_;
};

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;

constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The unit names a duration may use, with their length in nanoseconds. µs comes in both its
// micro sign (U+00B5) and Greek mu (U+03BC) spellings, as people type either.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 8> kUnits{{
    {"ns", 1},
    {"us", kMicrosecond},
    {"\u00b5s", kMicrosecond},
    {"\u03bcs", kMicrosecond},
    {"ms", kMillisecond},
    {"s", kSecond},
    {"m", 60 * kSecond},
    {"h", 3600 * kSecond},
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

std::string durationText(std::chrono::nanoseconds d) {
  const std::int64_t n = d.count();
  // Negating in unsigned arithmetic keeps the most negative duration exact.
  std::uint64_t u = static_cast<std::uint64_t>(n);
  if (n < 0) u = 0 - u;

  ReverseText out;
  if (u == 0) return "0s";
  out.put('s');
  if (u < kSecond) {
    int prec = 0;
    if (u < kMicrosecond) {
      out.put('n');
    } else if (u < kMillisecond) {
      prec = 3;
      out.put("µ");
    } else {
      prec = 6;
      out.put('m');
    }
    out.putInt(out.putFraction(u, prec));
  } else {
    const std::uint64_t seconds = out.putFraction(u, 9);
    out.putInt(seconds % 60);
    const std::uint64_t minutes = seconds / 60;
    if (minutes > 0) {
      out.put('m');
      out.putInt(minutes % 60);
      const std::uint64_t hours = minutes / 60;
      if (hours > 0) {
        out.put('h');
        out.putInt(hours);
      }
    }
  }
  if (n < 0) out.put('-');
  return out.text();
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
    if (total == kMagnitudeLimit) {
      return std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::min());
    }
    return std::chrono::nanoseconds(-static_cast<std::int64_t>(total));
  }
  if (total > kMagnitudeLimit - 1) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

}  // namespace platform::text
