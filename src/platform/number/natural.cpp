#include "platform/number/natural.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::number {

namespace {

using Limb = Natural::Limb;
using Wide = std::uint64_t;
constexpr unsigned kLimbBits = 32;

Limb low(Wide v) {
  return static_cast<Limb>(v);
}
Limb high(Wide v) {
  return static_cast<Limb>(v >> kLimbBits);
}

}  // namespace

Natural::Natural(std::uint64_t v) {
  resize(2);
  data()[0] = low(v);
  data()[1] = high(v);
  trim();
}

Natural Natural::fromLimbs(std::span<const Limb> limbs) {
  Natural n;
  n.resize(static_cast<std::uint32_t>(limbs.size()));
  std::copy(limbs.begin(), limbs.end(), n.data());
  n.trim();
  return n;
}

void Natural::resize(std::uint32_t limbs) {
  const std::size_t capacity = heap_.empty() ? kInlineLimbs : heap_.size();
  if (limbs > capacity) {
    std::vector<Limb> grown(std::max<std::size_t>(limbs, 2 * capacity), 0);
    std::copy_n(data(), size_, grown.begin());
    heap_ = std::move(grown);
  }
  if (limbs > size_) std::fill(data() + size_, data() + limbs, Limb{0});
  size_ = limbs;
}

void Natural::trim() {
  while (size_ > 0 && data()[size_ - 1] == 0) --size_;
}

std::uint64_t Natural::bitLength() const {
  if (size_ == 0) return 0;
  const Limb top = data()[size_ - 1];
  return std::uint64_t{size_} * kLimbBits - static_cast<std::uint64_t>(std::countl_zero(top));
}

bool Natural::bit(std::uint64_t index) const {
  const std::uint64_t limb = index / kLimbBits;
  if (limb >= size_) return false;
  return ((data()[limb] >> (index % kLimbBits)) & 1U) != 0;
}

bool Natural::anyBitBelow(std::uint64_t index) const {
  const std::uint64_t whole = std::min<std::uint64_t>(index / kLimbBits, size_);
  for (std::uint64_t i = 0; i < whole; ++i) {
    if (data()[i] != 0) return true;
  }
  if (whole == size_) return false;
  const unsigned rest = static_cast<unsigned>(index % kLimbBits);
  return rest != 0 && (data()[whole] & ((Limb{1} << rest) - 1)) != 0;
}

std::uint64_t Natural::trailingZeroBits() const {
  for (std::uint32_t i = 0; i < size_; ++i) {
    if (data()[i] != 0) {
      return std::uint64_t{i} * kLimbBits + static_cast<std::uint64_t>(std::countr_zero(data()[i]));
    }
  }
  return 0;
}

int Natural::compare(const Natural& a, const Natural& b) {
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  for (std::uint32_t i = a.size_; i-- > 0;) {
    if (a.data()[i] != b.data()[i]) return a.data()[i] < b.data()[i] ? -1 : 1;
  }
  return 0;
}

void Natural::shiftLeft(std::uint64_t bits) {
  if (size_ == 0 || bits == 0) return;
  const auto limbShift = static_cast<std::uint32_t>(bits / kLimbBits);
  const auto bitShift = static_cast<unsigned>(bits % kLimbBits);
  const std::uint32_t oldSize = size_;
  resize(oldSize + limbShift + 1);
  Limb* d = data();
  d[oldSize + limbShift] = 0;
  for (std::uint32_t i = oldSize; i-- > 0;) {
    const Limb v = d[i];
    if (bitShift == 0) {
      d[i + limbShift] = v;
    } else {
      d[i + limbShift + 1] |= v >> (kLimbBits - bitShift);
      d[i + limbShift] = v << bitShift;
    }
  }
  std::fill(d, d + limbShift, Limb{0});
  trim();
}

void Natural::shiftRight(std::uint64_t bits) {
  if (bits >= bitLength()) {
    size_ = 0;
    return;
  }
  const auto limbShift = static_cast<std::uint32_t>(bits / kLimbBits);
  const auto bitShift = static_cast<unsigned>(bits % kLimbBits);
  Limb* d = data();
  const std::uint32_t newSize = size_ - limbShift;
  for (std::uint32_t i = 0; i < newSize; ++i) {
    Limb v = d[i + limbShift] >> bitShift;
    if (bitShift != 0 && i + limbShift + 1 < size_) {
      v |= d[i + limbShift + 1] << (kLimbBits - bitShift);
    }
    d[i] = v;
  }
  size_ = newSize;
  trim();
}

void Natural::add(const Natural& o) {
  const std::uint32_t n = std::max(size_, o.size_) + 1;
  const std::uint32_t otherSize = o.size_;
  const Natural* other = &o;
  Natural copy;
  if (other == this) {
    copy = o;
    other = &copy;
  }
  resize(n);
  Limb* d = data();
  const Limb* s = other->data();
  Wide carry = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Wide sum = Wide{d[i]} + (i < otherSize ? s[i] : 0) + carry;
    d[i] = low(sum);
    carry = sum >> kLimbBits;
  }
  trim();
}

void Natural::subtract(const Natural& o) {
  Limb* d = data();
  const Limb* s = o.data();
  Limb borrow = 0;
  for (std::uint32_t i = 0; i < size_; ++i) {
    const Wide sub = Wide{i < o.size_ ? s[i] : 0} + borrow;
    borrow = Wide{d[i]} < sub ? 1 : 0;
    d[i] = low(Wide{d[i]} - sub);
  }
  trim();
}

void Natural::multiplyAdd(Limb factor, Limb addend) {
  Wide carry = addend;
  Limb* d = data();
  for (std::uint32_t i = 0; i < size_; ++i) {
    const Wide v = Wide{d[i]} * factor + carry;
    d[i] = low(v);
    carry = v >> kLimbBits;
  }
  if (carry != 0) {
    resize(size_ + 1);
    data()[size_ - 1] = low(carry);
  }
  trim();
}

Natural::Limb Natural::divideSmall(Limb divisor) {
  Wide rem = 0;
  Limb* d = data();
  for (std::uint32_t i = size_; i-- > 0;) {
    const Wide cur = (rem << kLimbBits) | d[i];
    d[i] = low(cur / divisor);
    rem = cur % divisor;
  }
  trim();
  return low(rem);
}

Natural Natural::product(const Natural& a, const Natural& b) {
  Natural r;
  if (a.isZero() || b.isZero()) return r;
  r.resize(a.size_ + b.size_);
  Limb* d = r.data();
  const Limb* x = a.data();
  const Limb* y = b.data();
  for (std::uint32_t i = 0; i < a.size_; ++i) {
    Wide carry = 0;
    for (std::uint32_t j = 0; j < b.size_; ++j) {
      const Wide v = Wide{x[i]} * y[j] + d[i + j] + carry;
      d[i + j] = low(v);
      carry = v >> kLimbBits;
    }
    d[i + b.size_] = low(carry);
  }
  r.trim();
  return r;
}

// Long division in base 2^32 (Knuth, TAOCP vol. 2, 4.3.1, algorithm D): each quotient limb
// is estimated from the top two limbs of the running remainder over the top limb of the
// normalised divisor, corrected at most twice, and once more by adding back on a borrow.
void Natural::divide(const Natural& a, const Natural& b, Natural& quotient, Natural& remainder) {
  if (compare(a, b) < 0) {
    remainder = a;
    quotient = Natural();
    return;
  }
  if (b.size_ == 1) {
    quotient = a;
    remainder = Natural(quotient.divideSmall(b.data()[0]));
    return;
  }
  const auto shift = static_cast<unsigned>(std::countl_zero(b.data()[b.size_ - 1]));
  Natural v = b;
  v.shiftLeft(shift);
  Natural u = a;
  u.shiftLeft(shift);
  u.resize(a.size_ + 1);  // keeps the extra top limb even when it is zero
  const std::uint32_t n = v.size_;
  const std::uint32_t m = u.size_ - n;
  Natural q;
  q.resize(m);
  Limb* un = u.data();
  const Limb* vn = v.data();
  constexpr Wide kBase = Wide{1} << kLimbBits;
  for (std::uint32_t j = m; j-- > 0;) {
    const Wide top = (Wide{un[j + n]} << kLimbBits) | un[j + n - 1];
    Wide qhat = top / vn[n - 1];
    Wide rhat = top % vn[n - 1];
    while (qhat >= kBase || qhat * vn[n - 2] > ((rhat << kLimbBits) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= kBase) break;
    }
    // un[j .. j+n] -= qhat * vn
    std::int64_t borrow = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const Wide p = qhat * vn[i];
      const std::int64_t t = static_cast<std::int64_t>(un[i + j]) - borrow -
                             static_cast<std::int64_t>(p & 0xFFFFFFFFU);
      un[i + j] = static_cast<Limb>(t);
      borrow = static_cast<std::int64_t>(p >> kLimbBits) - (t >> kLimbBits);
    }
    const std::int64_t t = static_cast<std::int64_t>(un[j + n]) - borrow;
    un[j + n] = static_cast<Limb>(t);
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      Wide carry = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        const Wide s = Wide{un[i + j]} + vn[i] + carry;
        un[i + j] = low(s);
        carry = s >> kLimbBits;
      }
      un[j + n] = low(Wide{un[j + n]} + carry);
    }
    q.data()[j] = low(qhat);
  }
  q.trim();
  u.trim();
  u.shiftRight(shift);
  quotient = std::move(q);
  remainder = std::move(u);
}

Natural Natural::powerOfFive(std::uint64_t exponent) {
  constexpr Limb kFiveToThe13 = 1220703125;  // the largest power of five in a limb
  Natural r(1);
  for (; exponent >= 13; exponent -= 13) r.multiplyAdd(kFiveToThe13, 0);
  Limb rest = 1;
  for (; exponent > 0; --exponent) rest *= 5;
  r.multiplyAdd(rest, 0);
  return r;
}

std::string Natural::decimal() const {
  if (isZero()) return "0";
  constexpr Limb kChunk = 1000000000;  // nine decimal digits per division
  Natural rest = *this;
  std::string reversed;
  reversed.reserve(static_cast<std::size_t>(bitLength() * 30103 / 100000 + 10));
  while (!rest.isZero()) {
    Limb chunk = rest.divideSmall(kChunk);
    for (int i = 0; i < 9; ++i) {
      reversed.push_back(static_cast<char>('0' + chunk % 10));
      chunk /= 10;
    }
  }
  while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
  return {reversed.rbegin(), reversed.rend()};
}

}  // namespace platform::number
