// A frequency (sample rates, bus clocks) as a whole number of micro-hertz, with the text it
// prints as and the parser of what users and players write ("44100", "44.1k", "400kHz").
// Immutable value type; thread-safe.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::text {

class Frequency {
 public:
  static constexpr std::int64_t kMicroHertzPerHertz = 1'000'000;

  constexpr Frequency() = default;
  static constexpr Frequency microHertz(std::int64_t v) { return Frequency(v); }
  // The caller keeps |hz| below 9.2e12, the range of the micro-hertz count.
  static constexpr Frequency hertz(std::int64_t hz) { return Frequency(hz * kMicroHertzPerHertz); }

  constexpr std::int64_t microHertz() const { return microHertz_; }

  // Rounded to the nearest thousandth of the largest unit (THz, GHz, MHz, kHz, Hz, then mHz
  // and µHz below a hertz) in which it reads at least 1, an exact half rounding down; three
  // decimals unless the thousandths are zero: 44.100kHz, 48kHz, 1.500Hz, 250mHz, 0Hz.
  std::string text() const;

  constexpr auto operator<=>(const Frequency&) const = default;

 private:
  constexpr explicit Frequency(std::int64_t microHertz) : microHertz_(microHertz) {}

  std::int64_t microHertz_ = 0;
};

// A decimal number with an optional sign and fraction ("-1.5"), then optionally one SI prefix
// (p n u µ m k M G T) and optionally the unit Hz or hz; a bare number counts hertz. Fails with
// a message naming the text when it is no such number, is finer than one micro-hertz or is
// out of range.
Result<Frequency> parseFrequency(std::string_view text);

}  // namespace platform::text
