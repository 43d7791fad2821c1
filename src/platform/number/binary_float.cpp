#include "platform/number/binary_float.h"

#include <algorithm>
#include <utility>

namespace platform::number {

namespace {

BinaryFloat exact(Natural m) {
  const auto length = static_cast<std::int64_t>(m.bitLength());
  return {BinaryFloat::Form::finite, false, length, std::move(m)};
}

// When `small` lies entirely below a point well under both the lowest bit of `big` and the
// rounding position, any other value of the same sign in that range rounds the sum the same
// way. Swapping in such a one-bit value keeps the aligned sum short however far apart the
// operands are (1e300000000 + 1 would otherwise need a shift of a billion bits).
bool standInForFarBelow(const BinaryFloat& big, const BinaryFloat& small, std::uint32_t precision,
                        BinaryFloat& standIn) {
  const std::int64_t cut =
      std::min(big.lowExponent(), big.exponent - std::int64_t{precision} - 2) - 2;
  if (small.exponent > cut) return false;
  standIn = {BinaryFloat::Form::finite, small.negative, cut, Natural(1)};  // 2^(cut-1)
  return true;
}

}  // namespace

BinaryFloat BinaryFloat::rounded(bool negative, Natural m, std::int64_t lowExponent, bool sticky,
                                 std::uint32_t precision) {
  std::uint64_t length = m.bitLength();
  if (sticky && length < std::uint64_t{precision} + 2) {
    // Make room for a rounding bit below the kept bits, so the sticky part sits under it.
    const std::uint64_t shift = std::uint64_t{precision} + 2 - length;
    m.shiftLeft(shift);
    lowExponent -= static_cast<std::int64_t>(shift);
    length += shift;
  }
  std::int64_t exponent = lowExponent + static_cast<std::int64_t>(length);
  if (exponent < kMinExponent) return zero(negative);
  if (exponent > kMaxExponent) return infinity(negative);
  if (length > precision) {
    const std::uint64_t dropped = length - precision;
    const bool roundBit = m.bit(dropped - 1);
    const bool below = sticky || m.anyBitBelow(dropped - 1);
    m.shiftRight(dropped);
    if (roundBit && (below || m.bit(0))) {
      m.add(Natural(1));
      if (m.bitLength() > precision) {
        m.shiftRight(1);
        if (++exponent > kMaxExponent) return infinity(negative);
      }
    }
  }
  return {Form::finite, negative, exponent, std::move(m)};
}

std::optional<BinaryFloat> add(const BinaryFloat& x, const BinaryFloat& y,
                               std::uint32_t precision) {
  if (x.isFinite() && y.isFinite()) {
    const BinaryFloat* a = &x;
    const BinaryFloat* b = &y;
    BinaryFloat standIn;
    if (standInForFarBelow(x, y, precision, standIn)) {
      b = &standIn;
    } else if (standInForFarBelow(y, x, precision, standIn)) {
      a = &standIn;
    }
    const std::int64_t low = std::min(a->lowExponent(), b->lowExponent());
    Natural ma = a->mantissa;
    ma.shiftLeft(static_cast<std::uint64_t>(a->lowExponent() - low));
    Natural mb = b->mantissa;
    mb.shiftLeft(static_cast<std::uint64_t>(b->lowExponent() - low));
    bool negative = a->negative;
    if (a->negative == b->negative) {
      ma.add(mb);
    } else {
      const int order = Natural::compare(ma, mb);
      if (order == 0) return BinaryFloat::zero(false);  // exact cancellation is +0
      if (order > 0) {
        ma.subtract(mb);
      } else {
        mb.subtract(ma);
        ma = std::move(mb);
        negative = b->negative;
      }
    }
    return BinaryFloat::rounded(negative, std::move(ma), low, false, precision);
  }
  using Form = BinaryFloat::Form;
  if (x.form == Form::inf && y.form == Form::inf && x.negative != y.negative) return std::nullopt;
  if (x.form == Form::zero && y.form == Form::zero) {
    return BinaryFloat::zero(x.negative && y.negative);
  }
  if (x.form == Form::inf || y.form == Form::zero) return x;
  return y;
}

std::optional<BinaryFloat> multiply(const BinaryFloat& x, const BinaryFloat& y,
                                    std::uint32_t precision) {
  using Form = BinaryFloat::Form;
  const bool negative = x.negative != y.negative;
  if (x.isFinite() && y.isFinite()) {
    return BinaryFloat::rounded(negative, Natural::product(x.mantissa, y.mantissa),
                                x.lowExponent() + y.lowExponent(), false, precision);
  }
  if ((x.form == Form::zero && y.form == Form::inf) ||
      (x.form == Form::inf && y.form == Form::zero)) {
    return std::nullopt;
  }
  if (x.form == Form::inf || y.form == Form::inf) return BinaryFloat::infinity(negative);
  return BinaryFloat::zero(negative);
}

std::optional<BinaryFloat> divide(const BinaryFloat& x, const BinaryFloat& y,
                                  std::uint32_t precision) {
  using Form = BinaryFloat::Form;
  const bool negative = x.negative != y.negative;
  if (x.isFinite() && y.isFinite()) {
    // Scale the dividend so the quotient has at least two bits beyond the precision; the
    // remainder then only decides the sticky part.
    const auto lengthX = static_cast<std::int64_t>(x.mantissa.bitLength());
    const auto lengthY = static_cast<std::int64_t>(y.mantissa.bitLength());
    const std::int64_t scale = std::max<std::int64_t>(0, precision + 2 + lengthY - lengthX);
    Natural dividend = x.mantissa;
    dividend.shiftLeft(static_cast<std::uint64_t>(scale));
    Natural quotient;
    Natural remainder;
    Natural::divide(dividend, y.mantissa, quotient, remainder);
    return BinaryFloat::rounded(negative, std::move(quotient),
                                x.lowExponent() - scale - y.lowExponent(), !remainder.isZero(),
                                precision);
  }
  if (x.form == y.form) return std::nullopt;  // 0/0 or inf/inf
  if (x.form == Form::zero || y.form == Form::inf) return BinaryFloat::zero(negative);
  return BinaryFloat::infinity(negative);
}

BinaryFloat negate(BinaryFloat x) {
  x.negative = !x.negative;
  return x;
}

BinaryFloat truncate(const BinaryFloat& x) {
  if (!x.isFinite() || x.exponent <= 0) return BinaryFloat::zero(false);
  const auto length = static_cast<std::int64_t>(x.mantissa.bitLength());
  if (x.exponent >= length) return x;
  BinaryFloat whole = x;
  whole.mantissa.shiftRight(static_cast<std::uint64_t>(length - x.exponent));
  return whole;
}

BinaryFloat powerOfFive(std::uint64_t n, std::uint32_t precision) {
  constexpr std::uint64_t kLargestExactInWord = 27;  // 5^27 < 2^64
  if (n <= kLargestExactInWord) return exact(Natural::powerOfFive(n));
  BinaryFloat result = exact(Natural::powerOfFive(kLargestExactInWord));
  n -= kLargestExactInWord;
  BinaryFloat square = exact(Natural(5));
  // Neither factor is ever zero, so the products always exist.
  while (n > 0) {
    if ((n & 1U) != 0) result = *multiply(result, square, precision);
    square = *multiply(square, square, precision + 64);
    n >>= 1U;
  }
  return result;
}

}  // namespace platform::number
