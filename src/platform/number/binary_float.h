// Binary floating point of any precision with signed zero and infinities, rounding to
// nearest-even after every operation; the working form behind Number. Plain value type.
// Not thread-safe to mutate, safe to share when not mutated.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/number/natural.h"

namespace platform::number {

struct BinaryFloat {
  enum class Form : std::uint8_t { zero, finite, inf };

  // Exponent range of a finite value; results beyond it become zero or infinity.
  static constexpr std::int64_t kMinExponent = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int64_t kMaxExponent = std::numeric_limits<std::int32_t>::max();

  // value = (-1)^negative * 0.mantissa * 2^exponent: the mantissa is read as a binary
  // fraction in [0.5, 1) whatever its bit length, so exponent is the position just above the
  // highest set bit.
  Form form = Form::zero;
  bool negative = false;
  std::int64_t exponent = 0;
  Natural mantissa;

  static BinaryFloat zero(bool negative) { return {Form::zero, negative, 0, {}}; }
  static BinaryFloat infinity(bool negative) { return {Form::inf, negative, 0, {}}; }
  // The exact value (-1)^negative * (m + sticky * tiny) * 2^lowExponent, where tiny is any
  // positive amount below the lowest bit of m, rounded to `precision` bits. m != 0.
  static BinaryFloat rounded(bool negative, Natural m, std::int64_t lowExponent, bool sticky,
                             std::uint32_t precision);

  bool isFinite() const { return form == Form::finite; }
  // Exponent of the lowest mantissa bit.
  std::int64_t lowExponent() const {
    return exponent - static_cast<std::int64_t>(mantissa.bitLength());
  }
};

// Arithmetic rounded to `precision` bits. std::nullopt where IEEE arithmetic would give NaN
// (opposing infinities added, zero times infinity, 0/0 and inf/inf).
std::optional<BinaryFloat> add(const BinaryFloat& x, const BinaryFloat& y, std::uint32_t precision);
std::optional<BinaryFloat> multiply(const BinaryFloat& x, const BinaryFloat& y,
                                    std::uint32_t precision);
std::optional<BinaryFloat> divide(const BinaryFloat& x, const BinaryFloat& y,
                                  std::uint32_t precision);
BinaryFloat negate(BinaryFloat x);
// The whole part, rounded toward zero; a whole part of zero is +0. Finite or zero x only.
BinaryFloat truncate(const BinaryFloat& x);
// 5^n, by repeated squaring rounded to `precision` bits for the result and 64 bits more for
// the squares. Decimal exponents are applied with this rounded factor, not the exact power,
// because results must agree bit for bit with the reference implementation, which does so.
BinaryFloat powerOfFive(std::uint64_t n, std::uint32_t precision);

}  // namespace platform::number
