#include "platform/sync/futex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "platform/sync/mutex.h"
#include "platform/sync/wait_probe.h"

namespace platform::sync {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The split without a division against the clock library's own, at the edges of a second and
// across the whole range of the clock.
TEST(KernelTime, SplitsIntoSecondsAndNanosecondsLikeTheClockLibrary) {
  std::vector<std::int64_t> counts = {1,
                                      999'999'999,
                                      1'000'000'000,
                                      1'000'000'001,
                                      4'294'967'295,
                                      4'294'967'296,
                                      86'400'000'000'000,
                                      std::int64_t{1} << 62,
                                      std::numeric_limits<std::int64_t>::max()};
  // An uneven walk over the range, each step about a 37th of it, with the last nanosecond of
  // the second before each point.
  constexpr std::int64_t kStep = std::numeric_limits<std::int64_t>::max() / 37 + 7'654'321;
  for (std::int64_t k = 0; k < 36; ++k) {
    const std::int64_t n = 12'345 + k * kStep;
    counts.push_back(n);
    if (n >= 1'000'000'000) counts.push_back(n / 1'000'000'000 * 1'000'000'000 - 1);
  }
  for (const std::int64_t n : counts) {
    const Clock::time_point at{std::chrono::nanoseconds(n)};
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch());
    const KernelTime split = kernelTime(at);
    EXPECT_EQ(split.seconds, seconds.count()) << n;
    EXPECT_EQ(split.nanoseconds, (at.time_since_epoch() - seconds).count()) << n;
  }
  // Before the clock's start: its start, which has passed.
  const KernelTime early = kernelTime(Clock::time_point{-5ns});
  EXPECT_EQ(early.seconds, 0);
  EXPECT_EQ(early.nanoseconds, 0);
}

TEST(Futex, ATimedSleepEndsAtItsDeadlineAndNotBefore) {
  const std::atomic<std::uint32_t> word{0};
  const Clock::time_point deadline = Clock::now() + 20ms;
  while (futexWaitUntil(word, 0, deadline)) {
    // Woken for no reason: sleep on.
  }
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_FALSE(futexWaitUntil(word, 0, Clock::now() - 1s));
}

TEST(Futex, ASleepOnAWordThatChangedEndsAtOnceAndAWakeEndsItEarly) {
  std::atomic<std::uint32_t> word{1};
  EXPECT_TRUE(futexWaitUntil(word, 0, Clock::now() + 1h));

  std::atomic<bool> sleeping{false};
  std::thread sleeper([&] {
    sleeping = true;
    while (word.load() == 1) EXPECT_TRUE(futexWaitUntil(word, 1, Clock::now() + 1h));
  });
  ASSERT_TRUE(eventually([&] { return sleeping.load(); }));
  word.store(2);
  futexWakeOne(&word);
  sleeper.join();
}

// Threads that take turns with a plain counter under the lock lose no increment (and the thread
// sanitizer sees every increment ordered by the lock).
TEST(Mutex, KeepsEveryIncrementOfAContendedCounter) {
  constexpr int kThreads = 4;
  constexpr int kEach = 20'000;
  Mutex mutex;
  long counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        const std::lock_guard lock(mutex);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kEach);
}

}  // namespace
}  // namespace platform::sync
