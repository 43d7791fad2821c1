#include "platform/number/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace platform::number {
namespace {

Number num(std::string_view text) {
  auto n = Number::parseText(text);
  EXPECT_TRUE(n.has_value()) << text;
  return n.value_or(Number());
}

// The text of a result, or "error: <message>".
std::string show(const std::expected<Number, std::string>& r) {
  return r ? r->text() : "error: " + r.error();
}

struct TextCase {
  const char* literal;
  const char* text;
};

TEST(Number, LiteralsPrintInShortestPositionalForm) {
  const TextCase cases[] = {
      {"60", "60"},
      {"1.5", "1.5"},
      {"1.50", "1.5"},
      {"1e3", "1000"},
      {"1e+3", "1000"},
      {"1.0", "1"},
      {"0.1", "0.1"},
      {"1e-7", "0.0000001"},
      {"1.5e-10", "0.00000000015"},
      {"1e21", "1000000000000000000000"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"007", "7"},
      {"0", "0"},
      {"0.000", "0"},
      {"1.e5", "100000"},  // one token for the lexer, read as the reference implementation does
      {"2.5E-3", "0.0025"},
      {"340282366920938463463374607431768211456", "340282366920938463463374607431768211456"},
  };
  for (const auto& c : cases) {
    auto n = Number::parseLiteral(c.literal);
    ASSERT_TRUE(n.has_value()) << c.literal;
    EXPECT_EQ(n->text(), c.text) << c.literal;
  }
}

TEST(Number, LiteralsRejectWhatTheLanguageDoesNotWrite) {
  for (const char* text :
       {"", "+1", "-1", ".5", "1p3", "Inf", "inf", "1x", "1.2.3", "1e", "1e+", "1e5e5", "0x10",
        "1_000", " 1", "1e99999999999999999999", "1e3000000000"}) {
    EXPECT_FALSE(Number::parseLiteral(text).has_value()) << text;
  }
}

TEST(Number, HugeDecimalExponentsSaturate) {
  // The binary exponent stays in range but the power of five does not.
  EXPECT_EQ(Number::parseLiteral("1e1000000000")->text(), "+Inf");
  EXPECT_EQ(Number::parseLiteral("1e-1000000000")->text(), "0");
  EXPECT_EQ(Number::parseLiteral("0e3000000000")->text(), "0");
}

TEST(Number, ParseTextAcceptsTheConversionSyntax) {
  const TextCase cases[] = {
      {"5.", "5"},         {".5", "0.5"},   {"+1", "1"},      {"-2.5e3", "-2500"}, {"1p3", "8"},
      {"1P-1", "0.5"},     {"1.5p1", "3"},  {"1E2", "100"},   {"-0", "-0"},        {"+0.0e-5", "0"},
      {"Inf", "+Inf"},     {"inf", "+Inf"}, {"+Inf", "+Inf"}, {"-inf", "-Inf"},    {"-Inf", "-Inf"},
      {"0012.50", "12.5"}, {"1e-0", "1"},   {"25e-1", "2.5"},
  };
  for (const auto& c : cases) {
    auto n = Number::parseText(c.literal);
    ASSERT_TRUE(n.has_value()) << c.literal;
    EXPECT_EQ(n->text(), c.text) << c.literal;
  }
}

TEST(Number, ParseTextRejectsEverythingElse) {
  for (const char* text : {"",
                           " 1",
                           "1 ",
                           "0x10",
                           "1_000",
                           "infinity",
                           "INF",
                           "+",
                           "-",
                           ".",
                           "e5",
                           "1e",
                           "1e+",
                           "1p",
                           "1.2.3",
                           "--1",
                           "+-1",
                           "NaN",
                           "1,5",
                           "Inf ",
                           "+ Inf",
                           "1e99999999999999999999",
                           "0e99999999999999999999",
                           "1e3000000000",
                           "1p-3000000000"}) {
    EXPECT_FALSE(Number::parseText(text).has_value()) << '"' << text << '"';
  }
}

struct OperationCase {
  const char* left;
  char op;
  const char* right;
  const char* result;  // text, or "error: ..."
};

std::expected<Number, std::string> apply(const Number& a, char op, const Number& b) {
  switch (op) {
    case '+':
      return a.add(b);
    case '-':
      return a.sub(b);
    case '*':
      return a.mul(b);
    case '/':
      return a.div(b);
    default:
      return a.rem(b);
  }
}

TEST(Number, ArithmeticRoundsAndKeepsSignedZeros) {
  const OperationCase cases[] = {
      {"0.1", '+', "0.2", "0.3"},
      {"100", '*', "1.1", "110"},
      {"10", '/', "4", "2.5"},
      {"3", '-', "3", "0"},
      {"-3", '+', "3", "0"},
      {"-0", '+', "-0", "-0"},
      {"-0", '-', "0", "-0"},
      {"-0", '+', "0", "0"},
      {"0", '*', "-1", "-0"},
      {"1e300000000", '+', "-1e300000000", "0"},
      {"123456789012345678901234567890", '*', "10", "1234567890123456789012345678900"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(apply(num(c.left), c.op, num(c.right))), c.result)
        << c.left << ' ' << c.op << ' ' << c.right;
  }
}

TEST(Number, InfinitiesAndTheOperationsWithoutAResult) {
  const OperationCase cases[] = {
      {"1", '/', "0", "+Inf"},
      {"-1", '/', "0", "-Inf"},
      {"1", '/', "-0", "-Inf"},
      {"5", '/', "Inf", "0"},
      {"-5", '/', "Inf", "-0"},
      {"Inf", '-', "-Inf", "+Inf"},
      {"-Inf", '*', "-2", "+Inf"},
      {"0", '/', "0", "error: can't divide zero by zero or infinity by infinity."},
      {"Inf", '/', "-Inf", "error: can't divide zero by zero or infinity by infinity."},
      {"Inf", '+', "-Inf", "error: can't compute sum of opposing infinities."},
      {"Inf", '-', "Inf", "error: can't subtract infinity from itself."},
      {"0", '*', "Inf", "error: can't multiply zero by infinity."},
      {"-Inf", '*', "0", "error: can't multiply zero by infinity."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(apply(num(c.left), c.op, num(c.right))), c.result)
        << c.left << ' ' << c.op << ' ' << c.right;
  }
}

TEST(Number, RemainderTruncatesAndFollowsTheDividend) {
  const OperationCase cases[] = {
      {"-5", '%', "3", "-2"},
      {"7", '%', "-3", "1"},
      {"5.5", '%', "2", "1.5"},
      {"7", '%', "0", "7"},
      {"-7.5", '%', "-0", "-7.5"},
      {"-0", '%', "3", "-0"},
      {"-6", '%', "3", "0"},
      {"0.5", '%', "3", "0.5"},
      // Each step is rounded to 512 bits: the exact remainder of this value by 3 is 1.
      {"1e160", '%', "3", "0"},
      {"5", '%', "Inf", "error: can't use modulo with zero and infinity."},
      {"Inf", '%', "-Inf", "error: can't use modulo with zero and infinity."},
      {"-Inf", '%', "2", "-Inf"},
      {"Inf", '%', "0", "+Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(apply(num(c.left), c.op, num(c.right))), c.result)
        << c.left << ' ' << c.op << ' ' << c.right;
  }
}

TEST(Number, ThirdsShowTheFull512BitValue) {
  const std::string third = show(num("1").div(num("3")));
  ASSERT_EQ(third.size(), 2U + 155U);
  EXPECT_EQ(third, "0." + std::string(154, '3') + "5");
  const std::string twoThirds = show(num("2").div(num("3")));
  ASSERT_EQ(twoThirds.size(), 2U + 154U);
  EXPECT_EQ(twoThirds, "0." + std::string(153, '6') + "7");
}

TEST(Number, NegationFlipsTheSignOfZeroToo) {
  EXPECT_EQ(Number().neg().text(), "-0");
  EXPECT_EQ(Number().neg().neg().text(), "0");
  EXPECT_TRUE(Number().neg().isNegative());
  EXPECT_EQ(num("1.5").neg().text(), "-1.5");
  EXPECT_EQ(Number::infinity(false).neg().text(), "-Inf");
}

TEST(Number, FarApartOperandsStayCheap) {
  // Exact alignment would need a shift of about a billion bits.
  const Number big = num("1e300000000");
  EXPECT_EQ(big.add(num("1")).value(), big);
  EXPECT_EQ(num("1").sub(num("1e-300000000")).value(), num("1"));
  EXPECT_EQ(num("-1e-300000000").add(num("2")).value(), num("2"));
}

TEST(Number, ComparisonOrdersAllValues) {
  const std::vector<Number> ascending = {
      num("-Inf"),         num("-1e300000000"), num("-1"), num("-0.5"), num("0"),
      num("1e-300000000"), num("0.1"),          num("1"),  num("1.5"),  num("2"),
      num("1e21"),         num("Inf")};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i].compare(ascending[j]), i <=> j) << i << " vs " << j;
    }
  }
  EXPECT_EQ(num("-0"), num("0"));
  EXPECT_EQ(num("1"), num("1.0"));
  EXPECT_EQ(num("0.1").add(num("0.2")).value(), num("0.3"));
}

TEST(Number, IsIntegerMeansFiniteWithoutFraction) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},     {"-0", true},    {"7", true},       {"1e21", true},
      {"1e200", true}, {"1.5", false},  {"0.5", false},    {"-2.25", false},
      {"Inf", false},  {"-Inf", false}, {"1p-600", false}, {"123456789012345678901234567890", true},
  };
  for (const auto& [text, integer] : cases) EXPECT_EQ(num(text).isInteger(), integer) << text;
}

TEST(Number, ToInt32OnlyForExactWholeNumbersInRange) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967296", std::nullopt},
      {"1e200", std::nullopt},
      {"1.5", std::nullopt},
      {"-0.5", std::nullopt},
      {"Inf", std::nullopt},
      {"-0", 0},
      {"1e9", 1000000000},
      {"-65536", -65536},
      {"3.0", 3},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(num(text).toInt32(), value) << text;
}

TEST(Number, ToDoubleRoundsToNearestEven) {
  const double min = std::numeric_limits<double>::denorm_min();
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.1", 0.1},
      {"-2.5", -2.5},
      {"1.7976931348623157e308", DBL_MAX},
      {"1.7976931348623158e308", DBL_MAX},  // below the half-way point to 2^1024
      {"1.797693134862315808e308", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1e-400", 0.0},
      {"1p-1074", min},
      {"1p-1075", 0.0},  // half the least subnormal: ties to even, which is zero
      {"3p-1076", min},
      {"1p-1076", 0.0},
      {"1p-1022", DBL_MIN},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"Inf", HUGE_VAL},
      {"-Inf", -HUGE_VAL},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(num(text).toDouble(), value) << text;
  const auto negativeZero = num("-0").toDouble();
  ASSERT_TRUE(negativeZero.has_value());
  EXPECT_TRUE(std::signbit(*negativeZero));
}

TEST(Number, FromIntAndFromDoubleAreExact) {
  EXPECT_EQ(Number::fromInt(std::numeric_limits<std::int64_t>::min()).text(),
            "-9223372036854775808");
  EXPECT_EQ(Number::fromInt(0).text(), "0");
  EXPECT_EQ(Number::fromInt(60).text(), "60");
  EXPECT_EQ(Number::fromDouble(0.1).text(),
            "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(Number::fromDouble(-0.0).text(), "-0");
  EXPECT_EQ(Number::fromDouble(-HUGE_VAL).text(), "-Inf");
  for (double d : {DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), -1.25, 3e-310}) {
    EXPECT_EQ(Number::fromDouble(d).toDouble(), d);
  }
}

TEST(Number, MaxDoubleTextIsPrintfStyle) {
  EXPECT_EQ(Number::maxDoubleText(),
            "17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
            "05895586327668781715404589535143824642343213268894641827684675467035375169860499105"
            "76551282076245490090389328944075868508455133942304583236903222948165808559332123348"
            "274797826204144723168738177180919299881250404026184124858368.000000");
}

TEST(Number, PowersOfTwoPrintWithTheSymmetricRoundingInterval) {
  // The shortest digits are sought within half a unit on both sides, although the next value
  // below a power of two is only a quarter unit away; the language's reference implementation
  // prints 2^513 this way, and the text reads back as the value just below it.
  const Number twoTo513 = num("1p513");
  const std::string text = twoTo513.text();
  EXPECT_EQ(text,
            "26815615859885194199148049996411692254958731641184786755447122887443528060147093953"
            "603748596333806855380063716372972101707507765623893139892867298012168190");
  EXPECT_TRUE(num(text).compare(twoTo513) < 0);
}

}  // namespace
}  // namespace platform::number
