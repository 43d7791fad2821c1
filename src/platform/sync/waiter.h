// The wake-up of one waiting thread (a blocked put or take, or a Select): several sources may race
// to end the wait; exactly one wins the claim and then completes it. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::sync {

class Waiter {
 public:
  static constexpr int kUnclaimed = -1;
  // Claimed by the waiting thread itself when its deadline passed.
  static constexpr int kTimedOut = -2;

  // True for the first claim since the last reset; the winner must then call complete().
  bool claim(int caseIndex);
  int claimedCase() const { return claimed_.load(std::memory_order_acquire); }

  // Ends the wait. The waiter may be destroyed as soon as its owner sees this, so the caller
  // touches neither the waiter nor the owner's entries afterwards.
  void complete();

  void waitDone();
  // False when the deadline passed first; the wait may still be claimed after that.
  bool waitDoneUntil(std::chrono::steady_clock::time_point deadline);

  // Only while no source holds an entry of this waiter.
  void reset();

 private:
  std::atomic<int> claimed_{kUnclaimed};
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

}  // namespace platform::sync
