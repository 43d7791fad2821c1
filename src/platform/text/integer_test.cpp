#include "platform/text/integer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace platform::text {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The two decimal forms agree everywhere but where a magnitude between 2^31 and 2^32 is
// followed by a bad character: Atoi stops at the overflow, ParseInt at the bad character.
TEST(Integer, DecimalForms) {
  const struct {
    std::string_view text;
    std::int64_t value;  // both forms' value when `atoi` and `parseInt` are empty
    std::string_view atoi;
    std::string_view parseInt;
  } cases[] = {
      {"0", 0, "", ""},
      {"+7", 7, "", ""},
      {"-12", -12, "", ""},
      {"007", 7, "", ""},
      {"2147483647", kMax, "", ""},
      {"-2147483648", kMin, "", ""},
      {"", 0, R"(strconv.Atoi: parsing "": invalid syntax)",
       R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-", 0, R"(strconv.Atoi: parsing "-": invalid syntax)",
       R"(strconv.ParseInt: parsing "-": invalid syntax)"},
      {" 3", 0, R"(strconv.Atoi: parsing " 3": invalid syntax)",
       R"(strconv.ParseInt: parsing " 3": invalid syntax)"},
      {"3/12", 0, R"(strconv.Atoi: parsing "3/12": invalid syntax)",
       R"(strconv.ParseInt: parsing "3/12": invalid syntax)"},
      {"+-1", 0, R"(strconv.Atoi: parsing "+-1": invalid syntax)",
       R"(strconv.ParseInt: parsing "+-1": invalid syntax)"},
      {"2147483648", 0, R"(strconv.Atoi: parsing "2147483648": value out of range)",
       R"(strconv.ParseInt: parsing "2147483648": value out of range)"},
      {"-2147483649", 0, R"(strconv.Atoi: parsing "-2147483649": value out of range)",
       R"(strconv.ParseInt: parsing "-2147483649": value out of range)"},
      {"99999999999x", 0, R"(strconv.Atoi: parsing "99999999999x": value out of range)",
       R"(strconv.ParseInt: parsing "99999999999x": value out of range)"},
      {"2147483648x", 0, R"(strconv.Atoi: parsing "2147483648x": value out of range)",
       R"(strconv.ParseInt: parsing "2147483648x": invalid syntax)"},
  };
  const struct {
    std::string_view name;
    std::function<Result<std::int32_t>(std::string_view)> parse;
  } forms[] = {{"Atoi", parseInt}, {"ParseInt", parseInt32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& form : forms) {
      SCOPED_TRACE(form.name);
      const std::string_view error = form.name == "Atoi" ? c.atoi : c.parseInt;
      const Result<std::int32_t> got = form.parse(c.text);
      if (error.empty()) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, c.value);
      } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), error);
        const bool range = error.ends_with("value out of range");
        EXPECT_TRUE(is(got.error(), range ? outOfRange() : invalidSyntax()));
      }
    }
  }
}

TEST(Integer, Hex16) {
  const struct {
    std::string_view text;
    std::uint16_t value;
    std::string_view error;
  } cases[] = {
      {"3c", 0x3c, ""},
      {"3C", 0x3c, ""},
      {"0", 0, ""},
      {"ffff", 0xffff, ""},
      {"", 0, R"(strconv.ParseUint: parsing "": invalid syntax)"},
      {"0x3c", 0, R"(strconv.ParseUint: parsing "0x3c": invalid syntax)"},
      {"+3c", 0, R"(strconv.ParseUint: parsing "+3c": invalid syntax)"},
      {"3g", 0, R"(strconv.ParseUint: parsing "3g": invalid syntax)"},
      {"10000", 0, R"(strconv.ParseUint: parsing "10000": value out of range)"},
      {"fffffz", 0, R"(strconv.ParseUint: parsing "fffffz": value out of range)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::uint16_t> got = parseHex16(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace platform::text
