// Periodic ticks on the steady clock, taken by polling, usually through a Select: a tick that falls
// due while the previous one is still waiting is dropped, so at most one tick is ever pending.
// Thread-safe, without a lock: the schedule is one atomic word. No thread of its own: whoever
// waits computes the next due time.
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>

namespace platform::sync {

class Ticker {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  // The first tick falls due one period after `start`. The period must be positive.
  explicit Ticker(Duration period, TimePoint start = Clock::now());

  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // The pending tick, given as the time it fell due, if one is due at `now`. Ticks missed since
  // then are dropped: the next one is the first of the schedule that lies after `now`.
  std::optional<TimePoint> tryTake(TimePoint now = Clock::now());

  // When the pending tick falls (or fell) due; empty once stopped.
  std::optional<TimePoint> nextDue() const;

  // No tick falls due after this, not even a pending one.
  void stop();

  Duration period() const { return period_; }

 private:
  using Count = Duration::rep;
  // The due time of a stopped ticker, which no schedule reaches.
  static constexpr Count kStopped = std::numeric_limits<Count>::max();
  // 64 bits, lock-free on every target (ARMv6K has LDREXD/STREXD).
  static_assert(std::atomic<Count>::is_always_lock_free);

  const Duration period_;
  // The pending tick's due time since the clock's epoch, or kStopped.
  std::atomic<Count> due_;
};

}  // namespace platform::sync
