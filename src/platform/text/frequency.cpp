#include "platform/text/frequency.h"

#include <array>
#include <limits>

#include "platform/text/quote.h"

namespace platform::text {
namespace {

struct Unit {
  std::string_view prefix;
  std::uint64_t microHertz;  // one whole unit
};

// Largest first; micro-hertz, the last, is printed whole without rounding.
constexpr std::array<Unit, 6> kUnits{{{"T", 1'000'000'000'000'000'000},
                                      {"G", 1'000'000'000'000'000},
                                      {"M", 1'000'000'000'000},
                                      {"k", 1'000'000'000},
                                      {"", 1'000'000},
                                      {"m", 1'000}}};

struct Prefix {
  std::string_view letter;
  int exponent;  // power of ten
};

constexpr std::array<Prefix, 9> kPrefixes{{{"p", -12},
                                           {"n", -9},
                                           {"u", -6},
                                           {"µ", -6},
                                           {"m", -3},
                                           {"k", 3},
                                           {"M", 6},
                                           {"G", 9},
                                           {"T", 12}}};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::unexpected<Error> parseError(std::string_view text, std::string_view reason) {
  std::string message = "parse frequency ";
  appendQuoted(message, text);
  message += ": ";
  message += reason;
  return fail(std::move(message));
}

}  // namespace

std::string Frequency::text() const {
  if (microHertz_ == 0) return "0Hz";
  std::string out;
  // Negating in unsigned arithmetic keeps the most negative value exact.
  std::uint64_t magnitude = static_cast<std::uint64_t>(microHertz_);
  if (microHertz_ < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  for (const Unit& unit : kUnits) {
    const std::uint64_t thousandth = unit.microHertz / 1000;
    std::uint64_t thousandths = magnitude / thousandth;
    if (2 * (magnitude % thousandth) > thousandth) ++thousandths;
    if (thousandths < 1000) continue;
    out += std::to_string(thousandths / 1000);
    if (const std::uint64_t fraction = thousandths % 1000; fraction != 0) {
      out += '.';
      out += static_cast<char>('0' + fraction / 100);
      out += static_cast<char>('0' + fraction / 10 % 10);
      out += static_cast<char>('0' + fraction % 10);
    }
    out += unit.prefix;
    out += "Hz";
    return out;
  }
  out += std::to_string(magnitude);
  out += "µHz";
  return out;
}

Result<Frequency> parseFrequency(std::string_view text) {
  std::string_view rest = text;
  const bool negative = !rest.empty() && rest.front() == '-';
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);

  // The significant digits, with the power of ten (in micro-hertz) of the last one.
  std::string digits;
  int exponent = 6;
  std::size_t n = 0;
  while (n < rest.size() && isDigit(rest[n])) ++n;
  if (n == 0) return parseError(text, "not a number");
  digits.assign(rest.substr(0, n));
  rest.remove_prefix(n);
  if (!rest.empty() && rest.front() == '.') {
    n = 1;
    while (n < rest.size() && isDigit(rest[n])) ++n;
    if (n == 1) return parseError(text, "not a number");
    digits.append(rest.substr(1, n - 1));
    exponent -= static_cast<int>(n - 1);
    rest.remove_prefix(n);
  }

  for (const Prefix& prefix : kPrefixes) {
    if (rest.starts_with(prefix.letter)) {
      exponent += prefix.exponent;
      rest.remove_prefix(prefix.letter.size());
      break;
    }
  }
  if (!rest.empty() && rest != "Hz" && rest != "hz") {
    return parseError(text, "unknown unit " + quote(rest));
  }

  digits.erase(0, digits.find_first_not_of('0'));
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) return Frequency();
  if (exponent < 0) return parseError(text, "finer than 1µHz");

  // Built as a magnitude up to 2^63, which only a negative value may reach.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (__builtin_mul_overflow(magnitude, 10U, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(c - '0'), &magnitude)) {
      return parseError(text, "out of range");
    }
  }
  for (int i = 0; i < exponent; ++i) {
    if (__builtin_mul_overflow(magnitude, 10U, &magnitude)) return parseError(text, "out of range");
  }
  if (magnitude > limit) return parseError(text, "out of range");
  return Frequency::microHertz(negative ? static_cast<std::int64_t>(0 - magnitude)
                                        : static_cast<std::int64_t>(magnitude));
}

}  // namespace platform::text
