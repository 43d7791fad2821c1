#include "platform/text/duration.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace platform::text {
namespace {

using std::chrono::nanoseconds;

TEST(DurationText, ReadsLikeGoDurations) {
  const struct {
    std::int64_t ns;
    std::string_view want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1µs"},
      {1'500, "1.5µs"},
      {1'500'000, "1.5ms"},
      {66'666'666, "66.666666ms"},
      {40'000'000, "40ms"},
      {999'999'999, "999.999999ms"},
      {1'000'000'000, "1s"},
      {215'300'000'000, "3m35.3s"},
      {120'000'000'000, "2m0s"},
      {3'605'000'000'000, "1h0m5s"},
      {3'600'000'000'001, "1h0m0.000000001s"},
      {-2'000, "-2µs"},
      {-1'500'000'000, "-1.5s"},
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(durationText(nanoseconds(c.ns)), c.want) << c.ns << "ns";
  }
}

TEST(ParseDuration, ReadsNumbersWithUnits) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> wantNanoseconds;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"12.345s", 12'345'000'000},
      {"1.5s", 1'500'000'000},
      {".5s", 500'000'000},
      {"5.s", 5'000'000'000},
      {"-300ms", -300'000'000},
      {"+2us", 2'000},
      {"2\u00b5s", 2'000},
      {"2\u03bcs", 2'000},
      {"7ns", 7},
      {"1h2m3s", 3'723'000'000'000},
      {"1.000000001s", 1'000'000'001},
      {"0.1234567891s", 123'456'789},
      {"2562047h47m16.854775807s", std::numeric_limits<std::int64_t>::max()},
      {"-2562047h47m16.854775808s", std::numeric_limits<std::int64_t>::min()},
      {"2562047h47m16.854775808s", std::nullopt},
      {"9223372036854775808ns", std::nullopt},
      {"-9223372036854775808ns9223372036854775808ns", std::nullopt},
      {"", std::nullopt},
      {"s", std::nullopt},
      {".s", std::nullopt},
      {"1", std::nullopt},
      {"1x", std::nullopt},
      {"1s ", std::nullopt},
      {"--1s", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<nanoseconds> got = parseDuration(c.text);
    if (c.wantNanoseconds) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(got->count(), *c.wantNanoseconds) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text << " read as " << got->count();
    }
  }
}

TEST(ParseDuration, ReadsBackWhatDurationTextWrites) {
  for (const std::int64_t ns :
       {std::int64_t{1}, std::int64_t{1'500}, std::int64_t{66'666'666},
        std::int64_t{215'300'000'000}, std::int64_t{-3'600'000'000'001},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(parseDuration(durationText(nanoseconds(ns))), nanoseconds(ns)) << ns;
  }
}

}  // namespace
}  // namespace platform::text
