#include "platform/sync/ticker.h"

#include <time.h>

#include <cassert>

namespace platform::sync {

Ticker::Ticker(Duration period, TimePoint start)
    : period_(period), due_((start + period).time_since_epoch().count()) {
  assert(period > Duration::zero() && "a ticker needs a positive period");
}

std::optional<Ticker::TimePoint> Ticker::takeDue(TimePoint now, Count due) {
  const Count at = now.time_since_epoch().count();
  const Count period = period_.count();
  for (;;) {
    if (due == kStopped || at < due) return std::nullopt;
    // Most takes come within a period of the due time and need no division, which costs a 32-bit
    // processor a call into the compiler's runtime for these 64-bit counts.
    const Count late = at - due;
    const Count next = late < period ? due + period : due + (late / period + 1) * period;
    // A failed exchange leaves in `due` what another taker (or stop) wrote.
    if (due_.compare_exchange_weak(due, next, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      return TimePoint(Duration(due));
    }
  }
}

Ticker::TimePoint Ticker::now() {
  timespec at{};
  ::clock_gettime(CLOCK_MONOTONIC, &at);
  return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(at.tv_sec) +
                                                        std::chrono::nanoseconds(at.tv_nsec)));
}

void Ticker::stop() {
  due_.store(kStopped, std::memory_order_release);
}

}  // namespace platform::sync
