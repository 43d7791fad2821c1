#include "platform/number/float_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform::number {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal exponent that follows the mantissa, as a 64-bit signed integer.
struct Exponent {
  std::int64_t value = 0;
  bool binary = false;
};

// Reads `e|E|p|P [+|-] digits` at `pos`. Returns false on a marker without digits or a value
// beyond 64 bits; leaves `pos` alone when there is no exponent marker.
bool scanExponent(std::string_view text, std::size_t& pos, Exponent& out) {
  if (pos == text.size()) return true;
  const char marker = text[pos];
  if (marker != 'e' && marker != 'E' && marker != 'p' && marker != 'P') return true;
  out.binary = marker == 'p' || marker == 'P';
  ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t start = pos;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // magnitude of INT64_MIN
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    if (magnitude > kLimit) {
      tooLarge = true;
      magnitude = kLimit + 1;  // saturate; stays too large
    }
  }
  if (pos == start || tooLarge || magnitude > (negative ? kLimit : kLimit - 1)) return false;
  out.value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// A non-negative decimal 0.digits * 10^exponent, digits without trailing zeros; no digits
// for zero.
struct Decimal {
  std::string digits;
  std::int64_t exponent = 0;

  char at(std::int64_t i) const {
    return i >= 0 && i < size() ? digits[static_cast<std::size_t>(i)] : '0';
  }
  std::int64_t size() const { return static_cast<std::int64_t>(digits.size()); }

  void trim() {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) exponent = 0;
  }
  // Keep n digits, dropping the rest.
  void roundDown(std::int64_t n) {
    if (n < 0 || n >= size()) return;
    digits.resize(static_cast<std::size_t>(n));
    trim();
  }
  // Keep n digits, adding one unit in the last kept place.
  void roundUp(std::int64_t n) {
    if (n < 0 || n >= size()) return;
    while (n > 0 && digits[static_cast<std::size_t>(n - 1)] == '9') --n;
    if (n == 0) {
      digits = "1";
      ++exponent;
      return;
    }
    ++digits[static_cast<std::size_t>(n - 1)];
    digits.resize(static_cast<std::size_t>(n));
  }
  // Keep n digits, to nearest, ties to an even last digit.
  void round(std::int64_t n) {
    if (n < 0 || n >= size()) return;
    const char next = digits[static_cast<std::size_t>(n)];
    bool up = next >= '5';
    if (next == '5' && n + 1 == size()) {  // exactly half way
      up = n > 0 && ((digits[static_cast<std::size_t>(n - 1)] - '0') & 1) != 0;
    }
    if (up) {
      roundUp(n);
    } else {
      roundDown(n);
    }
  }
};

// The exact decimal value of m * 2^shift.
Decimal exactDecimal(Natural m, std::int64_t shift) {
  Decimal d;
  if (m.isZero()) return d;
  if (shift < 0) {
    // Dividing by a power of two is multiplying by the same power of five and moving the
    // point; trailing zero bits can be dropped first to keep that power small.
    const std::uint64_t drop = std::min(m.trailingZeroBits(), static_cast<std::uint64_t>(-shift));
    m.shiftRight(drop);
    shift += static_cast<std::int64_t>(drop);
  }
  std::uint64_t fractionDigits = 0;
  if (shift > 0) {
    m.shiftLeft(static_cast<std::uint64_t>(shift));
  } else if (shift < 0) {
    fractionDigits = static_cast<std::uint64_t>(-shift);
    m = Natural::product(m, Natural::powerOfFive(fractionDigits));
  }
  d.digits = m.decimal();
  d.exponent = d.size() - static_cast<std::int64_t>(fractionDigits);
  d.trim();
  return d;
}

// Cuts d (the exact value of x) to the fewest digits that still lie within the interval of
// values rounding to x: half a unit in the last place on each side, the bounds themselves
// included when x's last mantissa bit is even. Digits of d and of both bounds are compared
// position by position, as the language's reference implementation does, so that the
// results agree with it exactly.
void roundShortest(Decimal& d, const BinaryFloat& x, std::uint32_t precision) {
  if (d.digits.empty()) return;
  // A mantissa of precision + 1 bits whose lowest bit is half a unit in the last place.
  Natural mantissa = x.mantissa;
  std::int64_t exponent = x.lowExponent();
  const std::int64_t excess =
      static_cast<std::int64_t>(mantissa.bitLength()) - (std::int64_t{precision} + 1);
  if (excess < 0) {
    mantissa.shiftLeft(static_cast<std::uint64_t>(-excess));
  } else {
    mantissa.shiftRight(static_cast<std::uint64_t>(excess));
  }
  exponent += excess;

  Natural below = mantissa;
  below.subtract(Natural(1));
  const Decimal lower = exactDecimal(std::move(below), exponent);
  Natural above = mantissa;
  above.add(Natural(1));
  const Decimal upper = exactDecimal(std::move(above), exponent);
  const bool inclusive = !mantissa.bit(1);

  for (std::int64_t i = 0; i < d.size(); ++i) {
    const char m = d.at(i);
    const char l = lower.at(i);
    const char u = upper.at(i);
    const bool downOk = l != m || (inclusive && i + 1 == lower.size());
    const bool upOk = m != u && (inclusive || m + 1 < u || i + 1 < upper.size());
    if (downOk && upOk) {
      d.round(i + 1);
      return;
    }
    if (downOk) {
      d.roundDown(i + 1);
      return;
    }
    if (upOk) {
      d.roundUp(i + 1);
      return;
    }
  }
}

// A whole number whose last place is worth at most 1 has no shorter form: any candidate with
// fewer digits lies at least 1 away, beyond half a unit. Its own digits are what the search
// in roundShortest settles on, found here without the three long conversions.
std::optional<Natural> wholeWithUnitStep(const BinaryFloat& x, std::uint32_t precision) {
  if (!x.isFinite() || x.exponent <= 0 || x.exponent > std::int64_t{precision}) return {};
  Natural whole = x.mantissa;
  const auto length = static_cast<std::int64_t>(whole.bitLength());
  if (x.exponent >= length) {
    whole.shiftLeft(static_cast<std::uint64_t>(x.exponent - length));
    return whole;
  }
  const auto fractionBits = static_cast<std::uint64_t>(length - x.exponent);
  if (whole.anyBitBelow(fractionBits)) return {};
  whole.shiftRight(fractionBits);
  return whole;
}

}  // namespace

std::optional<BinaryFloat> parseDecimal(std::string_view text, std::uint32_t precision) {
  if (text == "Inf" || text == "inf") return BinaryFloat::infinity(false);
  if (text.size() == 4 && (text[0] == '+' || text[0] == '-') &&
      (text.substr(1) == "Inf" || text.substr(1) == "inf")) {
    return BinaryFloat::infinity(text[0] == '-');
  }
  if (text.empty()) return std::nullopt;

  std::size_t pos = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++pos;
  }

  // All digits as one whole number, nine at a time.
  static constexpr std::array<Natural::Limb, 10> kPowersOfTen = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  Natural digits;
  Natural::Limb chunk = 0;
  std::size_t chunkDigits = 0;
  std::int64_t count = 0;
  std::int64_t pointAt = -1;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && pointAt < 0) {
      pointAt = count;
      continue;
    }
    if (!isDigit(c)) break;
    chunk = chunk * 10 + static_cast<Natural::Limb>(c - '0');
    ++count;
    if (++chunkDigits == 9) {
      digits.multiplyAdd(kPowersOfTen[9], chunk);
      chunk = 0;
      chunkDigits = 0;
    }
  }
  if (count == 0) return std::nullopt;
  if (chunkDigits > 0) digits.multiplyAdd(kPowersOfTen[chunkDigits], chunk);
  const std::int64_t fractionDigits = pointAt < 0 ? 0 : count - pointAt;

  Exponent exponent;
  if (!scanExponent(text, pos, exponent) || pos != text.size()) return std::nullopt;
  if (digits.isZero()) return BinaryFloat::zero(negative);

  // value = digits * 10^-fractionDigits * base^exponent = digits * 2^exp2 * 5^exp5
  const std::int64_t pointShift =  // bounded by the text length
      static_cast<std::int64_t>(digits.bitLength()) - fractionDigits;
  std::int64_t exp2 = 0;
  if (__builtin_add_overflow(exponent.value, pointShift, &exp2) ||
      exp2 < BinaryFloat::kMinExponent || exp2 > BinaryFloat::kMaxExponent) {
    return std::nullopt;
  }
  // In range now, so |exponent.value| is near 2^31 at most and this cannot overflow.
  const std::int64_t exp5 = -fractionDigits + (exponent.binary ? 0 : exponent.value);
  BinaryFloat value{BinaryFloat::Form::finite, negative, exp2, std::move(digits)};
  if (exp5 == 0) {
    const std::int64_t low = value.lowExponent();
    return BinaryFloat::rounded(negative, std::move(value.mantissa), low, false, precision);
  }
  const BinaryFloat factor =
      powerOfFive(static_cast<std::uint64_t>(exp5 < 0 ? -exp5 : exp5), precision + 64);
  // A finite non-zero value and a non-zero factor: the result always exists.
  return exp5 < 0 ? divide(value, factor, precision) : multiply(value, factor, precision);
}

std::string formatShortest(const BinaryFloat& x, std::uint32_t precision) {
  std::string out = x.negative ? "-" : "";
  if (x.form == BinaryFloat::Form::inf) return out + (x.negative ? "Inf" : "+Inf");
  if (auto whole = wholeWithUnitStep(x, precision)) return out + whole->decimal();
  Decimal d;
  if (x.isFinite()) {
    d = exactDecimal(x.mantissa, x.lowExponent());
    roundShortest(d, x, precision);
  }
  if (d.exponent > 0) {
    const std::int64_t kept = std::min(d.size(), d.exponent);
    out.append(d.digits, 0, static_cast<std::size_t>(kept));
    out.append(static_cast<std::size_t>(d.exponent - kept), '0');
  } else {
    out += '0';
  }
  const std::int64_t fractionDigits = std::max<std::int64_t>(d.size() - d.exponent, 0);
  if (fractionDigits > 0) {
    out += '.';
    for (std::int64_t i = 0; i < fractionDigits; ++i) out += d.at(d.exponent + i);
  }
  return out;
}

}  // namespace platform::number
