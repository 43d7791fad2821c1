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
  std::optional<TimePoint> tryTake(TimePoint now = Clock::now()) {
    // Inline up to the answer of most looks, "not yet".
    const Count due = due_.load(std::memory_order_acquire);
    if (due == kStopped || now.time_since_epoch().count() < due) return std::nullopt;
    return takeDue(now, due);
  }

  // Whether a take at `now` would find a tick (unless another taker comes first).
  bool dueBy(TimePoint now) const {
    const Count due = due_.load(std::memory_order_acquire);
    return due != kStopped && now.time_since_epoch().count() >= due;
  }

  // When the pending tick falls (or fell) due; empty once stopped.
  std::optional<TimePoint> nextDue() const {
    const Count due = due_.load(std::memory_order_acquire);
    if (due == kStopped) return std::nullopt;
    return TimePoint(Duration(due));
  }

  // No tick falls due after this, not even a pending one.
  void stop();

  Duration period() const { return period_; }

  // What Clock::now() reads, CLOCK_MONOTONIC, read straight from the C library: the C++
  // library's call goes on the 32-bit build through the C library's 32-bit time wrapper, which
  // costs a board a hundred instructions more at every wake-up of a Select.
  static TimePoint now();

 private:
  using Count = Duration::rep;
  // The due time of a stopped ticker, which no schedule reaches.
  static constexpr Count kStopped = std::numeric_limits<Count>::max();
  // 64 bits, lock-free on every target (ARMv6K has LDREXD/STREXD).
  static_assert(std::atomic<Count>::is_always_lock_free);

  // tryTake's part once the pending tick, due at `due`, is due.
  std::optional<TimePoint> takeDue(TimePoint now, Count due);

  const Duration period_;
  // The pending tick's due time since the clock's epoch, or kStopped.
  std::atomic<Count> due_;
};

}  // namespace platform::sync
