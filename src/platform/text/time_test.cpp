#include "platform/text/time.h"

#include <gtest/gtest.h>

#include <regex>

namespace platform::text {
namespace {

using std::chrono::nanoseconds;

// 2026-12-15 20:32:20 UTC.
constexpr std::int64_t kSample = 1797366740;

TEST(TimeText, ReadsLikeGoTimes) {
  const struct {
    Time time;
    std::string_view want;
  } cases[] = {
      {Time(), "0001-01-01 00:00:00 +0000 UTC"},
      {Time::fromUnix(kSample, 0, {"UTC", 0}), "2026-12-15 20:32:20 +0000 UTC"},
      {Time::fromUnix(kSample, 500'000'000, {"CET", 3600}), "2026-12-15 21:32:20.5 +0100 CET"},
      {Time::fromUnix(kSample, 1, {"NST", -(3 * 3600 + 1800)}),
       "2026-12-15 17:02:20.000000001 -0330 NST"},
      {Time::fromUnix(kSample, 0, {"", 19800}), "2026-12-16 02:02:20 +0530 +0530"},
      {Time::fromUnix(kSample, 0, {"UTC", 0}, nanoseconds(3'000'000'021)),
       "2026-12-15 20:32:20 +0000 UTC m=+3.000000021"},
      {Time::fromUnix(kSample, 0, {"UTC", 0}, nanoseconds(-5)),
       "2026-12-15 20:32:20 +0000 UTC m=-0.000000005"},
      {Time::fromUnix(0, 0, {"UTC", 0}, nanoseconds(0)),
       "1970-01-01 00:00:00 +0000 UTC m=+0.000000000"},
      {Time::fromUnix(-1, 0, {"UTC", 0}), "1969-12-31 23:59:59 +0000 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.time.text(), c.want);
}

TEST(TimeText, Rfc3339UsesZOnlyForZeroOffset) {
  EXPECT_EQ(Time::fromUnix(kSample, 999'000'000, {"UTC", 0}).rfc3339(), "2026-12-15T20:32:20Z");
  EXPECT_EQ(Time::fromUnix(kSample, 0, {"GMT", 0}).rfc3339(), "2026-12-15T20:32:20Z");
  EXPECT_EQ(Time::fromUnix(kSample, 0, {"CET", 3600}).rfc3339(), "2026-12-15T21:32:20+01:00");
  EXPECT_EQ(Time::fromUnix(kSample, 0, {"NST", -12600}).rfc3339(), "2026-12-15T17:02:20-03:30");
}

TEST(Time, ZeroTimeIsTheDefaultAndUndated) {
  EXPECT_TRUE(Time().isZero());
  EXPECT_FALSE(Time().monotonic().has_value());
  EXPECT_FALSE(Time::fromUnix(0, 0, {"UTC", 0}).isZero());
}

TEST(Time, UtcDateIsMidnightAndRejectsImpossibleDates) {
  const auto date = Time::utcDate(2019, 3, 25);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->text(), "2019-03-25 00:00:00 +0000 UTC");
  EXPECT_EQ(Time::utcDate(1, 1, 1)->isZero(), true);
  EXPECT_EQ(Time::utcDate(2024, 2, 29)->text(), "2024-02-29 00:00:00 +0000 UTC");
  EXPECT_FALSE(Time::utcDate(2023, 2, 29).has_value());
  EXPECT_FALSE(Time::utcDate(2019, 13, 1).has_value());
  EXPECT_FALSE(Time::utcDate(2019, 0, 1).has_value());
  EXPECT_FALSE(Time::utcDate(2019, 4, 31).has_value());
}

TEST(Time, NowCarriesLocalZoneAndAMonotonicReading) {
  const Time first = Time::now();
  const Time second = Time::now();
  ASSERT_TRUE(first.monotonic().has_value());
  EXPECT_GE(*first.monotonic(), nanoseconds(0));
  EXPECT_LE(*first.monotonic(), *second.monotonic());
  EXPECT_TRUE(std::regex_match(
      first.text(),
      std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d*[1-9])? [+-]\d{4} \S+ m=\+\d+\.\d{9})")))
      << first.text();
}

}  // namespace
}  // namespace platform::text
