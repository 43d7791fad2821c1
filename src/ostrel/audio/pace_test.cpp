#include "ostrel/audio/pace.h"

#include <gtest/gtest.h>

namespace ostrel::audio {
namespace {

using namespace std::chrono_literals;
using platform::text::Frequency;

TEST(Pace, FramesFallDueAtTheRateAndABacklogIsGivenUp) {
  const Pace::Clock::time_point start{};
  Pace pace(Frequency::hertz(8000), start, 4000);

  EXPECT_EQ(pace.due(start), 0);
  EXPECT_EQ(pace.due(start + 10ms), 80);
  pace.take(80);
  EXPECT_EQ(pace.due(start + 10ms), 0);
  // The next 160 frames are all due 30 ms from the start, not a nanosecond sooner.
  EXPECT_EQ(pace.when(160), start + 30ms);
  EXPECT_EQ(pace.due(start + 30ms - 1ns), 159);
  EXPECT_EQ(pace.due(start + 30ms), 160);
  pace.take(160);

  // A reader held up for ten seconds gets one backlog, and the rest is gone for good.
  EXPECT_EQ(pace.due(start + 10s), 4000);
  pace.take(4000);
  EXPECT_EQ(pace.due(start + 10s), 0);
  EXPECT_EQ(pace.due(start + 10s + 1ms), 8);
}

TEST(Pace, FractionalRatesKeepTime) {
  const Pace::Clock::time_point start{};
  Pace pace(Frequency::microHertz(44'100'500'000), start, std::int64_t{1} << 40);
  // 44100.5 frames a second: an hour brings 158,761,800 of them, none lost to rounding.
  EXPECT_EQ(pace.due(start + 1h), 158'761'800);
}

TEST(Pace, ARateAboveWhatSoundCardsPlayIsHeldAtTheTop) {
  const Pace::Clock::time_point start{};
  const std::int64_t top = Pace::kTopRate.microHertz() / Frequency::kMicroHertzPerHertz;
  EXPECT_EQ(top, 768'000);
  for (const Frequency rate : {Frequency::hertz(1'000'000'000), Frequency::hertz(top + 1),
                               Pace::kTopRate, Frequency::hertz(9'000'000'000'000)}) {
    SCOPED_TRACE(rate.text());
    Pace pace(rate, start, std::int64_t{1} << 40);
    EXPECT_EQ(pace.due(start + 1s), top);
    EXPECT_EQ(pace.when(top), start + 1s);
  }
}

}  // namespace
}  // namespace ostrel::audio
