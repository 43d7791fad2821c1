#include "ostrel/player/mpd/values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace ostrel::player::mpd {
namespace {

using std::chrono::nanoseconds;

TEST(ParseIntTest, ReadsPlainDecimalsWithinAnInt) {
  struct Case {
    std::string_view text;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"3", 3},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"2147483648", std::nullopt},
      {"3/12", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.want) << c.text;
}

TEST(ParseSecondsTest, AppendsTheUnitOfSeconds) {
  EXPECT_EQ(parseSeconds("12.345"), nanoseconds(12'345'000'000));
  EXPECT_EQ(parseSeconds("4.000"), nanoseconds(4'000'000'000));
  EXPECT_EQ(parseSeconds("0"), nanoseconds(0));
  // MPD never writes these, but the reading is that of the text with "s" appended.
  EXPECT_EQ(parseSeconds("1m2"), nanoseconds(62'000'000'000));
  EXPECT_EQ(parseSeconds(""), std::nullopt);
  EXPECT_EQ(parseSeconds("2:4"), std::nullopt);
  EXPECT_EQ(parseSeconds("nan"), std::nullopt);
}

TEST(ParseSpanTest, KeepsTimesWithinZeroAndAHundredYears) {
  using std::chrono::seconds;
  struct Case {
    std::string_view text;
    nanoseconds want;
  };
  const Case cases[] = {
      {"215.300", nanoseconds(215'300'000'000)},
      {"+7", seconds(7)},
      {"100000000", seconds(100'000'000)},
      {"100000000.5", nanoseconds(100'000'000'500'000'000)},
      // A hundred years of 365.2425 days, the longest, and the nanosecond below it.
      {"3155695200", kLongestSpan},
      {"3155695199.999999999", kLongestSpan - nanoseconds(1)},
      {"3155695200.000000001", kLongestSpan},
      // The top of the 64-bit range, and beyond it.
      {"9223372036.854775807", kLongestSpan},
      {"9223372037", kLongestSpan},
      {"99999999999999999999999999.5", kLongestSpan},
      // Negative times and what does not read.
      {"-5", nanoseconds(0)},
      {"-0.001", nanoseconds(0)},
      {"-9223372036.854775808", nanoseconds(0)},
      {"-99999999999999999999", nanoseconds(0)},
      {"", nanoseconds(0)},
      {"1e8", nanoseconds(0)},
      {"2:4", nanoseconds(0)},
      {".", nanoseconds(0)},
      {"+", nanoseconds(0)},
      {"1.2.3", nanoseconds(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSpan(c.text), c.want) << c.text;
  EXPECT_EQ(kLongestSpan, seconds(3'155'695'200));
}

TEST(ParseDateTest, ReadsOnlyFullCalendarDates) {
  const std::optional<platform::text::Time> date = parseDate("2019-03-25");
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->unixSeconds(), 1'553'472'000);
  EXPECT_EQ(date->nanoseconds(), 0);
  EXPECT_EQ(date->zone().name, "UTC");
  EXPECT_EQ(date->zone().offsetSeconds, 0);

  for (const std::string_view bad :
       {"2019", "2019-03", "2019-3-25", "2019-03-25T00:00:00Z", " 2019-03-25", "2019-02-30",
        "2019-13-01", "2019-00-10", "20x9-03-25", "2019/03/25", ""}) {
    EXPECT_FALSE(parseDate(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
