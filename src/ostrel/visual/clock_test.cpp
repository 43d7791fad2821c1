#include "ostrel/visual/clock.h"

#include <gtest/gtest.h>

#include "ostrel/visual/golden_for_test.h"
#include "ostrel/visual/screen_test_support.h"

namespace ostrel::visual {
namespace {

using namespace testing;
using platform::text::Time;

TEST(ClockScreen, LooksAsItsGoldenPictures) {
  const struct {
    const char* name;
    pixel::Rectangle bounds;
  } cases[] = {
      {"clock-128x64", {{0, 0}, {128, 64}}},
      {"clock-128x32", {{0, 0}, {128, 32}}},
      {"clock-96x16", {{0, 0}, {96, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClockScreen clock(c.bounds, kFixedWall);
    expectGolden(rendered(clock, c.bounds, kT0), c.name);
  }
}

TEST(ClockScreen, ShowsLocalTimeAndChangesOnlyWithTheMinute) {
  const pixel::Rectangle bounds{{0, 0}, {128, 64}};
  std::int64_t now = 1718371530;  // 15:25:30 at two hours east of UTC
  ClockScreen clock(bounds, [&] { return Time::fromUnix(now, 0, {"CEST", 7200}); });
  const std::string at1525 = art(rendered(clock, bounds, kT0));

  now += 29;  // 15:25:59
  EXPECT_EQ(art(rendered(clock, bounds, kT0)), at1525);
  now += 1;  // 15:26:00
  const std::string at1526 = art(rendered(clock, bounds, kT0));
  EXPECT_NE(at1526, at1525);

  // What is drawn is the reading in the zone: 15:26 in UTC looks like 15:26 two hours east.
  ClockScreen utc(bounds, [&] { return Time::fromUnix(now + 7200, 0, {"UTC", 0}); });
  EXPECT_EQ(art(rendered(utc, bounds, kT0)), at1526);
}

}  // namespace
}  // namespace ostrel::visual
