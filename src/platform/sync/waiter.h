// The wake-up of one waiting thread (a blocked put or take, or a Select): several sources may race
// to end the wait; exactly one wins the claim and then completes it. Thread-safe. The waiting
// thread sleeps on a futex, so that a wait that nobody has to wake (the frame tick of a Select
// that sleeps until its deadline) costs no lock and no call into the C library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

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
  // What the waiting thread is doing; the futex word.
  static constexpr std::uint32_t kAwake = 0;
  static constexpr std::uint32_t kAsleep = 1;  // the completer must wake it
  static constexpr std::uint32_t kDone = 2;

  std::atomic<int> claimed_{kUnclaimed};
  std::atomic<std::uint32_t> state_{kAwake};
};

}  // namespace platform::sync
