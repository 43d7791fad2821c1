#include "platform/hcl/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace platform::hcl {
namespace {

Value num(std::string_view text) {
  std::optional<Number> n = Number::parseText(text);
  EXPECT_TRUE(n.has_value()) << text;
  return Value::number(n.value_or(Number()));
}
Value str(std::string text) {
  return Value::string(std::move(text));
}
Value tuple() {
  return Value::tuple({num("1")});
}
Value object() {
  return Value::object({{"a", num("1")}});
}

struct ConvertCase {
  const char* name;
  Value in;
  Type target;
  std::expected<Value, std::string> want;
};

TEST(Convert, PrimitivesAndMismatches) {
  const ConvertCase cases[] = {
      {"integer to text", num("60"), Type::string, str("60")},
      {"fraction to text in shortest form", num("1.50"), Type::string, str("1.5")},
      {"exponent to positional text", num("1e3"), Type::string, str("1000")},
      {"bool to text", Value::boolean(false), Type::string, str("false")},
      {"text stays text", str("x"), Type::string, str("x")},
      {"text to number", str("-12.5"), Type::number, num("-12.5")},
      {"text with binary exponent", str("1p3"), Type::number, num("8")},
      {"text that is no number", str("abc"), Type::number, std::unexpected("a number is required")},
      {"empty text to number", str(""), Type::number, std::unexpected("a number is required")},
      {"text with space to number", str(" 1"), Type::number,
       std::unexpected("a number is required")},
      {"bool to number", Value::boolean(true), Type::number,
       std::unexpected("number required, but have bool")},
      {"number to bool", num("1"), Type::boolean,
       std::unexpected("bool required, but have number")},
      {"tuple to text", tuple(), Type::string, std::unexpected("string required, but have tuple")},
      {"object to bool", object(), Type::boolean,
       std::unexpected("bool required, but have object")},
      {"text true", str("true"), Type::boolean, Value::boolean(true)},
      {"text 1", str("1"), Type::boolean, Value::boolean(true)},
      {"text false", str("false"), Type::boolean, Value::boolean(false)},
      {"text 0", str("0"), Type::boolean, Value::boolean(false)},
      {"wrong case true", str("True"), Type::boolean,
       std::unexpected("a bool is required; to convert from string, use lowercase \"true\"")},
      {"wrong case false", str("FALSE"), Type::boolean,
       std::unexpected("a bool is required; to convert from string, use lowercase \"false\"")},
      {"other text to bool", str("yes"), Type::boolean, std::unexpected("a bool is required")},
      {"anything to dynamic", tuple(), Type::dynamic, tuple()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.in, c.target), c.want);
  }
}

TEST(Convert, NumbersTooLongToWriteAreRefused) {
  // 1e400000 would take minutes to write out in full; 1e9000 is long but still fine.
  const Number huge = *Number::parseLiteral("1e400000");
  const Number tiny = *Number::parseLiteral("1e-400000");
  EXPECT_EQ(convert(Value::number(huge), Type::string).error(),
            "number has too many digits to write as text");
  EXPECT_EQ(convert(Value::number(tiny), Type::string).error(),
            "number has too many digits to write as text");
  EXPECT_EQ(
      convert(Value::number(*Number::parseLiteral("1e9000")), Type::string)->asString().size(),
      9001u);
}

TEST(Convert, NullAndUnknownKeepTheirStateWhenTypesAreCompatible) {
  auto nullText = convert(Value::null(), Type::string);
  ASSERT_TRUE(nullText);
  EXPECT_TRUE(nullText->isNull());
  EXPECT_EQ(nullText->type(), Type::string);

  auto unknownBool = convert(Value::unknown(Type::string), Type::boolean);
  ASSERT_TRUE(unknownBool);
  EXPECT_FALSE(unknownBool->isKnown());
  EXPECT_EQ(unknownBool->type(), Type::boolean);

  // Incompatible types are reported even when the value itself is missing.
  EXPECT_EQ(convert(Value::unknown(Type::boolean), Type::number),
            std::unexpected(std::string("number required, but have bool")));
  EXPECT_EQ(convert(Value::null(Type::tuple), Type::string),
            std::unexpected(std::string("string required, but have tuple")));
}

constexpr const char* kWholeNumber =
    "value must be a whole number, between -2147483648 and 2147483647";

TEST(FieldConversion, Int32) {
  const struct {
    const char* name;
    Value in;
    std::expected<std::int32_t, std::string> want;
  } cases[] = {
      {"integer", num("60"), 60},
      {"text", str("42"), 42},
      {"lowest", num("-2147483648"), std::numeric_limits<std::int32_t>::min()},
      {"highest", num("2147483647"), std::numeric_limits<std::int32_t>::max()},
      {"negative zero", num("-0"), 0},
      {"fraction", num("15.5"), std::unexpected(kWholeNumber)},
      {"just above the range", num("2147483648"), std::unexpected(kWholeNumber)},
      {"just below the range", num("-2147483649"), std::unexpected(kWholeNumber)},
      {"infinity", Value::number(Number::infinity(false)), std::unexpected(kWholeNumber)},
      {"text infinity", str("Inf"), std::unexpected(kWholeNumber)},
      {"text that is no number", str("ten"), std::unexpected("a number is required")},
      {"bool", Value::boolean(true), std::unexpected("number required, but have bool")},
      {"null", Value::null(), std::unexpected("null value is not allowed")},
      {"unknown", Value::unknown(), std::unexpected("value must be known")},
      {"unknown of a foreign type", Value::unknown(Type::boolean),
       std::unexpected("number required, but have bool")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toInt32Field(c.in), c.want);
  }
}

TEST(FieldConversion, Double) {
  EXPECT_EQ(toDoubleField(num("44100")), 44100.0);
  EXPECT_EQ(toDoubleField(str("15.5")), 15.5);
  EXPECT_EQ(toDoubleField(num("1e-400")), 0.0);  // precision may be lost, range may not
  EXPECT_EQ(toDoubleField(Value::number(Number::infinity(true))),
            -std::numeric_limits<double>::infinity());
  EXPECT_EQ(toDoubleField(Value::null()),
            std::unexpected(std::string("null value is not allowed")));

  auto huge = toDoubleField(num("1e400"));
  ASSERT_FALSE(huge);
  const std::string max =
      "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
      "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
      "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
      "168738177180919299881250404026184124858368.000000";
  EXPECT_EQ(huge.error(), "value must be between -" + max + " and " + max + " inclusive");
}

TEST(FieldConversion, BoolAndText) {
  EXPECT_EQ(toBoolField(Value::boolean(true)), true);
  EXPECT_EQ(toBoolField(str("0")), false);
  EXPECT_EQ(toBoolField(str("True")),
            std::unexpected(
                std::string("a bool is required; to convert from string, use lowercase \"true\"")));
  EXPECT_EQ(toBoolField(num("1")), std::unexpected(std::string("bool required, but have number")));
  EXPECT_EQ(toBoolField(Value::unknown(Type::boolean)),
            std::unexpected(std::string("value must be known")));

  EXPECT_EQ(toStringField(num("60")), "60");
  EXPECT_EQ(toStringField(num("0.0000001")), "0.0000001");
  EXPECT_EQ(toStringField(Value::boolean(true)), "true");
  EXPECT_EQ(toStringField(tuple()),
            std::unexpected(std::string("string required, but have tuple")));
  EXPECT_EQ(toStringField(Value::null(Type::string)),
            std::unexpected(std::string("null value is not allowed")));
}

TEST(ValueEquality, ComparesWithoutConversion) {
  EXPECT_EQ(num("1"), num("1.0"));
  EXPECT_EQ(num("0"), num("-0"));
  EXPECT_NE(num("1"), str("1"));
  EXPECT_EQ(Value::null(), Value::null(Type::string));
  EXPECT_NE(Value::null(), str(""));
  EXPECT_EQ(Value::tuple({num("1"), str("a")}), Value::tuple({num("1"), str("a")}));
  EXPECT_NE(Value::tuple({num("1")}), Value::tuple({num("1"), num("2")}));
  EXPECT_EQ(object(), object());
  EXPECT_NE(object(), Value::object({{"b", num("1")}}));
}

}  // namespace
}  // namespace platform::hcl
