#include "platform/text/duration.h"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace platform::text
