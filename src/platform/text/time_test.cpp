#include "platform/text/time.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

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
      // Seconds beyond 32 bits.
      {Time::fromUnix(kSample, 0, {"UTC", 0}, nanoseconds(5'000'000'000'000'000'007)),
       "2026-12-15 20:32:20 +0000 UTC m=+5000000000.000000007"},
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

// Log lines are stamped with the clock read through the C library's time_t and put into the
// local zone by localtime_r, as Time::now does. On a 32-bit target the build must make time_t
// (and off_t, which the C library widens with it) 64 bits wide, or every stamp after
// 2038-01-19 03:14:07 UTC wraps round to 1901.
TEST(Time, LocalTimesAfter2038ReadRightInTheLogForm) {
  static_assert(sizeof(time_t) == 8, "build 32-bit targets with -D_TIME_BITS=64");
  static_assert(sizeof(off_t) == 8, "build 32-bit targets with -D_FILE_OFFSET_BITS=64");

  // A zone given by its rule, so that no zone database is needed (nor the emulator's view of
  // one): Central European Time, with summer time from the last Sunday of March.
  const struct ScopedZone {
    explicit ScopedZone(const char* rule) {
      if (const char* was = std::getenv("TZ")) previous = was;
      ::setenv("TZ", rule, 1);
      ::tzset();
    }
    ~ScopedZone() {
      if (previous) {
        ::setenv("TZ", previous->c_str(), 1);
      } else {
        ::unsetenv("TZ");
      }
      ::tzset();
    }
    std::optional<std::string> previous;
  } zone("CET-1CEST,M3.5.0,M10.5.0/3");

  const struct {
    std::int64_t seconds;
    std::string_view want;
  } cases[] = {
      {2147483647, "2038-01-19T04:14:07+01:00"},  // the last second a 32-bit time_t holds
      {2147483648, "2038-01-19T04:14:08+01:00"},
      {2224713600, "2040-07-01T02:00:00+02:00"},  // summer time goes on after 2038
      {4294967296, "2106-02-07T07:28:16+01:00"},  // beyond an unsigned 32-bit count too
  };
  for (const auto& c : cases) {
    const time_t t = c.seconds;
    tm local{};
    ASSERT_NE(::localtime_r(&t, &local), nullptr) << c.seconds;
    const Time time =
        Time::fromUnix(t, 0, Zone{local.tm_zone, static_cast<std::int32_t>(local.tm_gmtoff)});
    EXPECT_EQ(time.rfc3339(), c.want) << c.seconds;
  }
}

}  // namespace
}  // namespace platform::text
