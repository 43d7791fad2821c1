// Unsigned integers of any size, the exact arithmetic underneath configuration numbers:
// parsing, rounding and printing need products and quotients wider than any machine word.
// Plain value type; not thread-safe to mutate, safe to share when not mutated.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::number {

class Natural {
 public:
  using Limb = std::uint32_t;

  Natural() = default;  // 0
  explicit Natural(std::uint64_t v);
  // From limbs, least significant first.
  static Natural fromLimbs(std::span<const Limb> limbs);

  bool isZero() const { return size_ == 0; }
  // Limbs, least significant first, without leading zero limbs.
  std::span<const Limb> limbs() const { return {data(), size_}; }
  std::uint64_t bitLength() const;
  bool bit(std::uint64_t index) const;
  // True when any bit below `index` is set: the "sticky" part lost by a right shift.
  bool anyBitBelow(std::uint64_t index) const;
  std::uint64_t trailingZeroBits() const;

  friend bool operator==(const Natural& a, const Natural& b) { return compare(a, b) == 0; }
  static int compare(const Natural& a, const Natural& b);

  void shiftLeft(std::uint64_t bits);
  void shiftRight(std::uint64_t bits);
  void add(const Natural& o);
  void subtract(const Natural& o);  // requires *this >= o
  void multiplyAdd(Limb factor, Limb addend);
  Limb divideSmall(Limb divisor);  // in place; returns the remainder; divisor != 0
  static Natural product(const Natural& a, const Natural& b);
  // Quotient and remainder of a / b; b != 0.
  static void divide(const Natural& a, const Natural& b, Natural& quotient, Natural& remainder);
  static Natural powerOfFive(std::uint64_t exponent);

  std::string decimal() const;  // "0" for zero

 private:
  // Numbers up to this many limbs live inline: everything a 512-bit value and its printing
  // need in ordinary cases, so the common paths do not touch the heap.
  static constexpr std::uint32_t kInlineLimbs = 64;

  const Limb* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  Limb* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  void resize(std::uint32_t limbs);  // new limbs are zero
  void trim();

  std::array<Limb, kInlineLimbs> inline_{};
  std::vector<Limb> heap_;
  std::uint32_t size_ = 0;
};

}  // namespace platform::number
