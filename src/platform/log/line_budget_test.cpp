#include "platform/log/line_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace platform::log {
namespace {

using namespace std::chrono_literals;
using Clock = LineBudget::Clock;

struct Step {
  std::chrono::milliseconds at;
  bool log;
  std::uint64_t dropped;  // carried by a line written
};

void expectSteps(LineBudget& budget, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    const LineBudget::Verdict verdict = budget.take(Clock::time_point{} + step.at);
    EXPECT_EQ(verdict.log, step.log) << step.at.count() << " ms";
    EXPECT_EQ(verdict.dropped, step.log ? step.dropped : 0) << step.at.count() << " ms";
  }
}

TEST(LineBudgetTest, WritesAFewLinesASecondAndTheNextOneCountsTheOthers) {
  LineBudget budget;
  expectSteps(budget, {{0ms, true, 0},
                       {10ms, true, 0},
                       {30ms, true, 0},
                       {70ms, false, 0},
                       {999ms, false, 0},
                       // The next second counts from the first line that comes after this one.
                       {1000ms, true, 2},
                       {1999ms, true, 0},
                       {2000ms, true, 0},
                       {2001ms, true, 0},
                       {2002ms, true, 0},
                       {2003ms, false, 0}});
  EXPECT_EQ(budget.dropped(), 1U);
  // A quiet while loses nothing: the count waits for the next line.
  expectSteps(budget, {{60'000ms, true, 1}});
}

TEST(LineBudgetTest, AllowsTellsWithoutCounting) {
  LineBudget budget(1);
  const Clock::time_point t0{};
  EXPECT_TRUE(budget.allows(t0));
  EXPECT_TRUE(budget.take(t0).log);
  EXPECT_FALSE(budget.allows(t0 + 500ms));
  EXPECT_FALSE(budget.allows(t0 + 500ms));
  EXPECT_EQ(budget.dropped(), 0U);
  EXPECT_FALSE(budget.take(t0 + 600ms).log);
  EXPECT_TRUE(budget.allows(t0 + 1s));
  const LineBudget::Verdict next = budget.take(t0 + 1s);
  EXPECT_TRUE(next.log);
  EXPECT_EQ(next.dropped, 1U);
}

}  // namespace
}  // namespace platform::log
