#include "platform/sync/waiter.h"

namespace platform::sync {

bool Waiter::claim(int caseIndex) {
  int expected = kUnclaimed;
  return claimed_.compare_exchange_strong(expected, caseIndex, std::memory_order_acq_rel);
}

void Waiter::complete() {
  // Notifying under the lock keeps the owner from returning (and destroying this waiter) before
  // notify_one is done with the condition variable.
  const std::lock_guard lock(mutex_);
  done_ = true;
  doneChanged_.notify_one();
}

void Waiter::waitDone() {
  std::unique_lock lock(mutex_);
  doneChanged_.wait(lock, [this] { return done_; });
}

bool Waiter::waitDoneUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return doneChanged_.wait_until(lock, deadline, [this] { return done_; });
}

void Waiter::reset() {
  const std::lock_guard lock(mutex_);
  done_ = false;
  claimed_.store(kUnclaimed, std::memory_order_release);
}

}  // namespace platform::sync
