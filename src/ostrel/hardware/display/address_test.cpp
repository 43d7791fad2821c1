#include "ostrel/hardware/display/address.h"
#include "platform/text/integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ostrel::hardware::display {
namespace {

using platform::text::invalidSyntax;
using platform::text::outOfRange;

TEST(ParseAddrTest, ReadsHexadecimalWithOrWithoutPrefix) {
  const struct {
    std::string text;
    std::uint16_t want;
  } cases[] =
      {
          {"3c", 0x3C},     {"3C", 0x3C},      {"0x3c", 0x3C}, {"0X3C", 0x3C},
          {"60", 0x60},     {"0", 0},          {"0x0", 0},     {"0xFFFF", 0xFFFF},
          {"ffff", 0xFFFF}, {"000003d", 0x3D},  // leading zeros do not count towards the range
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto addr = ParseAddr(c.text);
    ASSERT_TRUE(addr) << addr.error().message();
    EXPECT_EQ(*addr, c.want);
  }
}

TEST(ParseAddrTest, QuotesTheTextAndKeepsTheNumberError) {
  const struct {
    std::string text;
    std::string error;
    const platform::Error& cause;
  } cases[] = {
      {"", R"(invalid address "": strconv.ParseUint: parsing "": invalid syntax)", invalidSyntax()},
      {"0x", R"(invalid address "0x": strconv.ParseUint: parsing "": invalid syntax)",
       invalidSyntax()},
      {"0x0x3c", R"(invalid address "0x0x3c": strconv.ParseUint: parsing "0x3c": invalid syntax)",
       invalidSyntax()},
      {"+3c", R"(invalid address "+3c": strconv.ParseUint: parsing "+3c": invalid syntax)",
       invalidSyntax()},
      {" 3c", R"(invalid address " 3c": strconv.ParseUint: parsing " 3c": invalid syntax)",
       invalidSyntax()},
      {"3g", R"(invalid address "3g": strconv.ParseUint: parsing "3g": invalid syntax)",
       invalidSyntax()},
      {"0x10000",
       R"(invalid address "0x10000": strconv.ParseUint: parsing "10000": value out of range)",
       outOfRange()},
      {"fffffz",
       R"(invalid address "fffffz": strconv.ParseUint: parsing "fffffz": value out of range)",
       outOfRange()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto addr = ParseAddr(c.text);
    ASSERT_FALSE(addr);
    EXPECT_EQ(addr.error().message(), c.error);
    EXPECT_TRUE(platform::is(addr.error(), c.cause));
  }
}

TEST(InvalidAddrTest, WrapsAnyCause) {
  const platform::Error cause("device busy");
  const platform::Error err = InvalidAddr("3c\n", cause);
  EXPECT_EQ(err.message(), R"(invalid address "3c\n": device busy)");
  EXPECT_TRUE(platform::is(err, cause));
}

}  // namespace
}  // namespace ostrel::hardware::display
