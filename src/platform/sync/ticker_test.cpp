#include "platform/sync/ticker.h"

#include <gtest/gtest.h>

namespace platform::sync {
namespace {

using namespace std::chrono_literals;

// Times are given explicitly, so the schedule is checked without waiting on the clock.
class TickerSchedule : public ::testing::Test {
 protected:
  const Ticker::TimePoint start = Ticker::TimePoint() + 1000s;
  const Ticker::Duration period = 25ms;
  Ticker ticker{period, start};
};

TEST_F(TickerSchedule, FirstTickFallsDueOnePeriodAfterTheStart) {
  EXPECT_EQ(ticker.nextDue(), start + period);
  EXPECT_EQ(ticker.tryTake(start + period - 1ns), std::nullopt);
  EXPECT_EQ(ticker.tryTake(start + period), start + period);
  EXPECT_EQ(ticker.tryTake(start + period), std::nullopt);
  EXPECT_EQ(ticker.nextDue(), start + 2 * period);
}

TEST_F(TickerSchedule, MissedTicksAreDroppedLeavingOnePending) {
  const Ticker::TimePoint late = start + 5 * period + period / 2;
  EXPECT_EQ(ticker.tryTake(late), start + period);
  EXPECT_EQ(ticker.tryTake(late), std::nullopt);
  EXPECT_EQ(ticker.tryTake(start + 6 * period - 1ns), std::nullopt);
  EXPECT_EQ(ticker.tryTake(start + 6 * period), start + 6 * period);
}

TEST_F(TickerSchedule, StopDropsEvenThePendingTick) {
  ticker.stop();
  EXPECT_EQ(ticker.tryTake(start + 10 * period), std::nullopt);
  EXPECT_EQ(ticker.nextDue(), std::nullopt);
}

TEST(TickerClock, ReadsTheSteadyClock) {
  const Ticker::TimePoint before = Ticker::Clock::now();
  const Ticker::TimePoint now = Ticker::now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, Ticker::Clock::now());
}

}  // namespace
}  // namespace platform::sync
