#include "ostrel/player/mpd/idle_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using Clock = IdlePace::Clock;

TEST(IdlePaceTest, ThePauseDoublesUpToASecondAndARecoveryStartsItAgain) {
  IdlePace pace;
  const Clock::time_point t0{};
  std::vector<std::chrono::milliseconds> pauses;
  pauses.reserve(9);
  for (int i = 0; i < 9; ++i) pauses.push_back(pace.unexpected(t0 + i * 2s).pause);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{10ms, 20ms, 40ms, 80ms, 160ms, 320ms,
                                                            640ms, 1000ms, 1000ms}));
  pace.recovered();
  EXPECT_EQ(pace.unexpected(t0 + 20s).pause, 10ms);
}

TEST(IdlePaceTest, AtMostThreeLinesASecondAndTheNextOneWrittenCountsTheOthers) {
  struct Step {
    std::chrono::milliseconds at;
    bool log;
    std::uint64_t dropped;
  };
  const Step steps[] = {
      {0ms, true, 0},
      {10ms, true, 0},
      {30ms, true, 0},
      {70ms, false, 0},
      {150ms, false, 0},
      {999ms, false, 0},
      // A new second, counted from the first line written in it.
      {1000ms, true, 3},
      {1500ms, true, 0},
      {1600ms, true, 0},
      {1700ms, false, 0},
      {2000ms, true, 1},
      {5000ms, true, 0},
  };
  IdlePace pace;
  for (const Step& step : steps) {
    const IdlePace::Verdict verdict = pace.unexpected(Clock::time_point{} + step.at);
    EXPECT_EQ(verdict.log, step.log) << step.at.count() << " ms";
    if (verdict.log) {
      EXPECT_EQ(verdict.dropped, step.dropped) << step.at.count() << " ms";
    }
  }
  pace.unexpected(Clock::time_point{} + 5001ms);
  pace.unexpected(Clock::time_point{} + 5002ms);
  pace.unexpected(Clock::time_point{} + 5003ms);
  EXPECT_EQ(pace.dropped(), 1U);
}

}  // namespace
}  // namespace ostrel::player::mpd
