#include "platform/number/number.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/number/binary_float.h"
#include "platform/number/float_text.h"

namespace platform::number {

namespace {

constexpr std::uint32_t kWords = Number::kPrecision / 32;

// The operations of the language report these when IEEE arithmetic would give NaN.
constexpr const char* kSumOfInfinities = "can't compute sum of opposing infinities.";
constexpr const char* kDifferenceOfInfinities = "can't subtract infinity from itself.";
constexpr const char* kZeroTimesInfinity = "can't multiply zero by infinity.";
constexpr const char* kQuotientOfLikes = "can't divide zero by zero or infinity by infinity.";
constexpr const char* kModuloWithInfinity = "can't use modulo with zero and infinity.";

bool isLiteralCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

}  // namespace

Number::Number() = default;

Number::Number(const BinaryFloat& value) : negative_(value.negative) {
  switch (value.form) {
    case BinaryFloat::Form::zero:
      form_ = Form::zero;
      return;
    case BinaryFloat::Form::inf:
      form_ = Form::inf;
      return;
    case BinaryFloat::Form::finite:
      break;
  }
  form_ = Form::finite;
  exponent_ = value.exponent;
  Natural m = value.mantissa;
  m.shiftLeft(kPrecision - m.bitLength());  // callers round to kPrecision bits first
  const auto limbs = m.limbs();
  for (std::size_t i = 0; i < limbs.size(); ++i) mantissa_[kWords - 1 - i] = limbs[i];
}

BinaryFloat Number::toBinary() const {
  switch (form_) {
    case Form::zero:
      return BinaryFloat::zero(negative_);
    case Form::inf:
      return BinaryFloat::infinity(negative_);
    case Form::finite:
      break;
  }
  std::array<Natural::Limb, kWords> leastFirst{};
  std::reverse_copy(mantissa_.begin(), mantissa_.end(), leastFirst.begin());
  return {BinaryFloat::Form::finite, negative_, exponent_, Natural::fromLimbs(leastFirst)};
}

Number Number::fromInt(std::int64_t v) {
  if (v == 0) return {};
  const std::uint64_t magnitude =
      v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  Natural m(magnitude);
  const auto length = static_cast<std::int64_t>(m.bitLength());
  return Number(BinaryFloat{BinaryFloat::Form::finite, v < 0, length, std::move(m)});
}

Number Number::fromDouble(double v) {
  if (std::isnan(v)) return {};  // not a number of the language
  if (v == 0) return Number(BinaryFloat::zero(std::signbit(v)));
  if (std::isinf(v)) return infinity(v < 0);
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);  // in [0.5, 1)
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  return Number(BinaryFloat{BinaryFloat::Form::finite, v < 0, exponent, Natural(mantissa)});
}

Number Number::infinity(bool negative) {
  return Number(BinaryFloat::infinity(negative));
}

std::optional<Number> Number::parseLiteral(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), isLiteralCharacter)) return std::nullopt;
  return parseText(text);
}

std::optional<Number> Number::parseText(std::string_view text) {
  auto value = parseDecimal(text, kPrecision);
  if (!value) return std::nullopt;
  return Number(*value);
}

std::expected<Number, std::string> Number::add(const Number& o) const {
  auto r = number::add(toBinary(), o.toBinary(), kPrecision);
  if (!r) return std::unexpected(kSumOfInfinities);
  return Number(*r);
}

std::expected<Number, std::string> Number::sub(const Number& o) const {
  auto r = number::add(toBinary(), negate(o.toBinary()), kPrecision);
  if (!r) return std::unexpected(kDifferenceOfInfinities);
  return Number(*r);
}

std::expected<Number, std::string> Number::mul(const Number& o) const {
  auto r = multiply(toBinary(), o.toBinary(), kPrecision);
  if (!r) return std::unexpected(kZeroTimesInfinity);
  return Number(*r);
}

std::expected<Number, std::string> Number::div(const Number& o) const {
  auto r = divide(toBinary(), o.toBinary(), kPrecision);
  if (!r) return std::unexpected(kQuotientOfLikes);
  return Number(*r);
}

// x - y * trunc(x / y) with each step rounded to the precision, as the language's reference
// implementation computes it. So the remainder of a huge quotient is not exact (1e160 % 3 is
// 0), but it agrees with other implementations of the language.
std::expected<Number, std::string> Number::rem(const Number& o) const {
  if (o.isZero()) return *this;
  const BinaryFloat x = toBinary();
  const BinaryFloat y = o.toBinary();
  const auto quotient = divide(x, y, kPrecision);
  if (!quotient) return std::unexpected(kModuloWithInfinity);
  // The reference implementation crashes on an infinite quotient; for an infinite dividend
  // it means to return the infinity, and so that is the answer for any infinite quotient.
  if (quotient->form == BinaryFloat::Form::inf) return Number(*quotient);
  const auto multiple = multiply(y, truncate(*quotient), kPrecision);
  if (!multiple) return std::unexpected(kModuloWithInfinity);  // x % ±Inf: 0 * Inf
  // Both operands are finite here, so the difference exists.
  const auto difference = number::add(x, negate(*multiple), kPrecision);
  return Number(*difference);  // NOLINT(bugprone-unchecked-optional-access)
}

Number Number::neg() const {
  Number r = *this;
  r.negative_ = !r.negative_;
  return r;
}

bool Number::isZero() const {
  return form_ == Form::zero;
}
bool Number::isInf() const {
  return form_ == Form::inf;
}
bool Number::isNegative() const {
  return negative_;
}

bool Number::isInteger() const {
  if (form_ != Form::finite) return form_ == Form::zero;
  if (exponent_ <= 0) return false;
  if (exponent_ >= kPrecision) return true;
  return !toBinary().mantissa.anyBitBelow(kPrecision - static_cast<std::uint64_t>(exponent_));
}

std::partial_ordering Number::compare(const Number& o) const {
  const auto sign = [](const Number& n) { return n.isZero() ? 0 : (n.negative_ ? -1 : 1); };
  if (sign(*this) != sign(o) || isZero()) return sign(*this) <=> sign(o);
  // Same sign, both non-zero: the larger magnitude is the larger value unless negative.
  const Number& a = negative_ ? o : *this;
  const Number& b = negative_ ? *this : o;
  if (a.isInf() || b.isInf()) return a.isInf() <=> b.isInf();
  if (a.exponent_ != b.exponent_) return a.exponent_ <=> b.exponent_;
  return a.mantissa_ <=> b.mantissa_;
}

std::optional<std::int32_t> Number::toInt32() const {
  if (isZero()) return 0;
  if (!isInteger() || exponent_ > 32) return std::nullopt;
  const std::uint64_t top = (std::uint64_t{mantissa_[0]} << 32) | mantissa_[1];
  const std::uint64_t magnitude = top >> (64 - exponent_);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  if (negative_) {
    if (magnitude > kLimit) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude >= kLimit) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

// Rounds the mantissa to the bits a double has at this magnitude (53, fewer for subnormals),
// to nearest with ties to even, the way an IEEE conversion does.
std::optional<double> Number::toDouble() const {
  const double sign = negative_ ? -1.0 : 1.0;
  if (form_ == Form::zero) return std::copysign(0.0, sign);
  if (form_ == Form::inf) return sign * HUGE_VAL;
  constexpr std::int64_t kFullPrecisionFrom = -1021;  // 0.5 * 2^-1021 is the least normal
  if (exponent_ > 1024) return std::nullopt;
  // Bits kept: 53 for normal values, fewer below; the least subnormal is 2^-1074.
  const std::int64_t bits = exponent_ >= kFullPrecisionFrom ? 53 : exponent_ + 1074;
  if (bits < 0) return std::copysign(0.0, sign);
  const std::uint64_t top = (std::uint64_t{mantissa_[0]} << 32) | mantissa_[1];
  const bool restNonZero =
      std::any_of(mantissa_.begin() + 2, mantissa_.end(), [](std::uint32_t w) { return w != 0; });
  // top holds the 64 leading bits; keep `bits` of them (0..53) and round on the rest.
  const auto dropped = static_cast<unsigned>(64 - bits);
  std::uint64_t kept = dropped == 64 ? 0 : top >> dropped;
  const bool roundBit = ((top >> (dropped - 1)) & 1U) != 0;
  const bool below = restNonZero || (top & ((std::uint64_t{1} << (dropped - 1)) - 1)) != 0;
  if (roundBit && (below || (kept & 1U) != 0)) ++kept;
  const double result = std::ldexp(static_cast<double>(kept), static_cast<int>(exponent_ - bits));
  if (std::isinf(result)) return std::nullopt;
  return sign * result;
}

std::size_t Number::textLengthBound() const {
  if (form_ != Form::finite) return 4;
  // 2^e has about e * log10(2) decimal digits before or after the point; the mantissa's 512
  // bits add at most 155 significant digits to a fraction.
  const std::uint64_t magnitude = exponent_ < 0 ? static_cast<std::uint64_t>(-exponent_)
                                                : static_cast<std::uint64_t>(exponent_);
  const std::uint64_t digits =
      magnitude / 100000 * 30103 + magnitude % 100000 * 30103 / 100000 + 160;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(digits, std::numeric_limits<std::size_t>::max()));
}

std::string Number::text() const {
  return formatShortest(toBinary(), kPrecision);
}

std::string Number::maxDoubleText() {
  Natural max((std::uint64_t{1} << 53) - 1);
  max.shiftLeft(1024 - 53);
  return max.decimal() + ".000000";
}

}  // namespace platform::number
