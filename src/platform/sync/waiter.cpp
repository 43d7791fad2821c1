#include "platform/sync/waiter.h"

#include "platform/sync/futex.h"

namespace platform::sync {

bool Waiter::claim(int caseIndex) {
  int expected = kUnclaimed;
  return claimed_.compare_exchange_strong(expected, caseIndex, std::memory_order_acq_rel);
}

void Waiter::complete() {
  // Taken before the exchange: once the owner sees kDone it may return and destroy the waiter,
  // and only the address goes on to the kernel.
  const std::atomic<std::uint32_t>* const word = &state_;
  if (state_.exchange(kDone, std::memory_order_acq_rel) == kAsleep) futexWakeOne(word);
}

void Waiter::waitDone() {
  std::uint32_t seen = state_.load(std::memory_order_acquire);
  while (seen != kDone) {
    // A failed exchange leaves in `seen` what the completer wrote.
    if (seen == kAwake &&
        !state_.compare_exchange_strong(seen, kAsleep, std::memory_order_acquire)) {
      continue;
    }
    futexWait(state_, kAsleep);
    seen = state_.load(std::memory_order_acquire);
  }
}

bool Waiter::waitDoneUntil(std::chrono::steady_clock::time_point deadline) {
  std::uint32_t seen = state_.load(std::memory_order_acquire);
  while (seen != kDone) {
    if (seen == kAwake &&
        !state_.compare_exchange_strong(seen, kAsleep, std::memory_order_acquire)) {
      continue;
    }
    if (!futexWaitUntil(state_, kAsleep, deadline)) {
      return state_.load(std::memory_order_acquire) == kDone;
    }
    seen = state_.load(std::memory_order_acquire);
  }
  return true;
}

void Waiter::reset() {
  state_.store(kAwake, std::memory_order_relaxed);
  claimed_.store(kUnclaimed, std::memory_order_release);
}

}  // namespace platform::sync
