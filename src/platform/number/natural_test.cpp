#include "platform/number/natural.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace platform::number {
namespace {

Natural fromDecimal(std::string_view text) {
  Natural n;
  for (char c : text) n.multiplyAdd(10, static_cast<Natural::Limb>(c - '0'));
  return n;
}

// Limb patterns that push long division into its rare corrections: top limbs at the edge of
// normalisation, runs of all-ones and all-zeros.
Natural randomNatural(std::mt19937& rng, std::size_t limbs) {
  static constexpr Natural::Limb kSpecial[] = {0,          1,          0x7FFFFFFF,
                                               0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  std::vector<Natural::Limb> v(limbs);
  for (auto& limb : v) {
    limb =
        rng() % 3 == 0 ? kSpecial[rng() % std::size(kSpecial)] : static_cast<Natural::Limb>(rng());
  }
  return Natural::fromLimbs(v);
}

TEST(Natural, DecimalOfKnownValues) {
  EXPECT_EQ(Natural().decimal(), "0");
  EXPECT_EQ(Natural(1000000000).decimal(), "1000000000");
  EXPECT_EQ(Natural(UINT64_MAX).decimal(), "18446744073709551615");
  Natural twoTo100(1);
  twoTo100.shiftLeft(100);
  EXPECT_EQ(twoTo100.decimal(), "1267650600228229401496703205376");
  EXPECT_EQ(Natural::powerOfFive(27).decimal(), "7450580596923828125");
  EXPECT_EQ(Natural::powerOfFive(40).decimal(), "9094947017729282379150390625");
  EXPECT_EQ(fromDecimal("123456789012345678901234567890").decimal(),
            "123456789012345678901234567890");
}

TEST(Natural, BitQueries) {
  Natural n(0b1011000);
  EXPECT_EQ(n.bitLength(), 7U);
  EXPECT_EQ(n.trailingZeroBits(), 3U);
  EXPECT_TRUE(n.bit(3));
  EXPECT_FALSE(n.bit(2));
  EXPECT_FALSE(n.bit(1000));
  EXPECT_FALSE(n.anyBitBelow(3));
  EXPECT_TRUE(n.anyBitBelow(4));
  n.shiftLeft(70);
  EXPECT_EQ(n.bitLength(), 77U);
  EXPECT_FALSE(n.anyBitBelow(73));
  EXPECT_TRUE(n.anyBitBelow(74));
  n.shiftRight(74);
  EXPECT_EQ(n, Natural(0b101));
  n.shiftRight(3);
  EXPECT_TRUE(n.isZero());
}

TEST(Natural, ShiftsRoundTripAcrossLimbBoundaries) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const Natural a = randomNatural(rng, 1 + rng() % 6);
    const std::uint64_t shift = rng() % 200;
    Natural b = a;
    b.shiftLeft(shift);
    EXPECT_EQ(b.bitLength(), a.isZero() ? 0 : a.bitLength() + shift);
    b.shiftRight(shift);
    EXPECT_EQ(b, a);
  }
}

TEST(Natural, GrowsPastTheInlineLimbs) {
  // 10^900 needs about 94 limbs; digits survive the move to the heap.
  const std::string digits = "1" + std::string(900, '0');
  Natural n = fromDecimal(digits);
  EXPECT_EQ(n.decimal(), digits);
  Natural q;
  Natural r;
  Natural::divide(n, fromDecimal("1" + std::string(450, '0')), q, r);
  EXPECT_EQ(q.decimal(), "1" + std::string(450, '0'));
  EXPECT_TRUE(r.isZero());
}

TEST(Natural, AddAndSubtractCarryThroughEveryLimb) {
  Natural allOnes = Natural::fromLimbs(std::vector<Natural::Limb>(5, 0xFFFFFFFF));
  Natural sum = allOnes;
  sum.add(Natural(1));
  Natural expected(1);
  expected.shiftLeft(160);
  EXPECT_EQ(sum, expected);
  sum.subtract(Natural(1));
  EXPECT_EQ(sum, allOnes);
  sum.add(sum);
  EXPECT_EQ(sum.bitLength(), 161U);
  sum.subtract(sum);
  EXPECT_TRUE(sum.isZero());
}

// q * b + r == a with r < b is the whole contract of division; checked on random operands
// of many shapes, including those that make the quotient estimate overshoot.
TEST(Natural, DivisionSatisfiesItsIdentity) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 3000; ++trial) {
    const Natural a = randomNatural(rng, 1 + rng() % 12);
    Natural b = randomNatural(rng, 1 + rng() % 7);
    if (b.isZero()) b = Natural(3);
    Natural q;
    Natural r;
    Natural::divide(a, b, q, r);
    ASSERT_LT(Natural::compare(r, b), 0) << a.decimal() << " / " << b.decimal();
    Natural back = Natural::product(q, b);
    back.add(r);
    ASSERT_EQ(back, a) << a.decimal() << " / " << b.decimal();
  }
}

TEST(Natural, DivisionKnownCases) {
  Natural q;
  Natural r;
  // The first quotient estimate survives the two-limb test and overshoots: only adding the
  // divisor back gives the right limb.
  const Natural a = Natural::fromLimbs(std::vector<Natural::Limb>{0, 0, 0x80000000, 0x7FFFFFFF});
  const Natural b = Natural::fromLimbs(std::vector<Natural::Limb>{1, 0, 0x80000000});
  Natural::divide(a, b, q, r);
  EXPECT_EQ(q.decimal(), "4294967294");
  EXPECT_EQ(r.decimal(), "39614081257132168792477007874");
  Natural::divide(Natural(5), Natural(7), q, r);
  EXPECT_TRUE(q.isZero());
  EXPECT_EQ(r, Natural(5));
  Natural::divide(fromDecimal("123456789012345678901234567890"), Natural(1000000007), q, r);
  EXPECT_EQ(q.decimal(), "123456788148148161864");
  EXPECT_EQ(r.decimal(), "197434842");
}

}  // namespace
}  // namespace platform::number
