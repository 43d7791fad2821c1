// Numbers of the configuration language: binary floating point with a 512-bit mantissa,
// arbitrary exponent, signed zero and infinities, rounding to nearest-even after parsing and
// after every operation. This keeps "0.1 + 0.2" reading back as 0.3 and large integers exact,
// the way users of the configuration language expect. Immutable value type; thread-safe.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform::number {

struct BinaryFloat;

class Number {
 public:
  static constexpr unsigned kPrecision = 512;

  Number();  // +0
  static Number fromInt(std::int64_t v);
  static Number fromDouble(double v);  // exact (a double fits in 512 bits); NaN gives +0
  static Number infinity(bool negative);

  // A number literal of the language: digits, an optional fraction, an optional exponent
  // (`1`, `1.5`, `1e3`, `1.5E-10`, `007`). No sign, no leading point, no `p` exponent, no
  // `Inf`; otherwise read exactly as parseText reads it, so a lexer token like `1.e5` is
  // 100000 while `1.2.3` fails. std::nullopt when the text is no such literal or its
  // exponent is out of range. A huge decimal exponent gives 0 or an infinity.
  static std::optional<Number> parseLiteral(std::string_view text);

  // Text that is converted to a number: an optional sign, digits with an optional point on
  // either side (`5.`, `.5`), an optional decimal exponent (e/E) or binary exponent (p/P),
  // or `Inf`/`inf` with an optional sign. No surrounding space, no 0x, no underscores.
  static std::optional<Number> parseText(std::string_view text);

  // Arithmetic. An error is the detail of the failed operation, e.g.
  // "can't divide zero by zero or infinity by infinity."
  std::expected<Number, std::string> add(const Number& o) const;
  std::expected<Number, std::string> sub(const Number& o) const;
  std::expected<Number, std::string> mul(const Number& o) const;
  std::expected<Number, std::string> div(const Number& o) const;  // x/0 is ±Inf
  // Truncated remainder, the sign following the dividend; x % 0 is x. A finite x % ±Inf and
  // Inf % ±Inf fail with "can't use modulo with zero and infinity."; an infinite quotient
  // (Inf % finite) gives that infinity.
  std::expected<Number, std::string> rem(const Number& o) const;
  Number neg() const;

  bool isZero() const;
  bool isInf() const;
  bool isNegative() const;  // true for -0 and negative values
  bool isInteger() const;   // finite and without fraction

  // Numeric comparison (-0 == +0; infinities order as expected).
  std::partial_ordering compare(const Number& o) const;
  bool operator==(const Number& o) const { return std::is_eq(compare(o)); }

  // The exact value as a 32-bit integer, when it is a whole number in range.
  std::optional<std::int32_t> toInt32() const;
  // The value rounded to the nearest double; std::nullopt when finite but beyond the
  // range of a double. Infinities convert to infinities.
  std::optional<double> toDouble() const;

  // Positional notation, never an exponent, with the fewest digits within half a unit in the
  // last place of the 512-bit value: 60, 1.5, 0.0000001, -0, +Inf, -Inf. These read back to
  // the same value, except for some powers of two, whose lower neighbour is only a quarter
  // unit away: their text can read back as that neighbour, as in the language's reference
  // implementation.
  std::string text() const;

  // The length text() would have, give or take a few characters, without building it: the
  // positional form of a number like 1e400000 is hundreds of thousands of digits long, and
  // callers that take numbers from outside refuse such texts before building them.
  std::size_t textLengthBound() const;

  // The largest finite double written out in full with six zero decimals, as printf's %f
  // gives it ("179769…858368.000000"): the bound quoted when a value is too large for one.
  static std::string maxDoubleText();

 private:
  explicit Number(const BinaryFloat& value);  // value rounded to kPrecision bits
  BinaryFloat toBinary() const;

  enum class Form : std::uint8_t { zero, finite, inf };
  // value = (-1)^negative_ * 0.mantissa_ * 2^exponent_, mantissa_ normalised (top bit set)
  // when finite; words are most significant first.
  Form form_ = Form::zero;
  bool negative_ = false;
  std::int64_t exponent_ = 0;
  std::array<std::uint32_t, kPrecision / 32> mantissa_{};
};

}  // namespace platform::number
