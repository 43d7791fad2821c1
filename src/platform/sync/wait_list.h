// A waiting thread's entry in a source's list of waiters, and that list, linked through the
// entries themselves so that waiting allocates nothing. Not thread-safe: the source's lock guards
// both. Internal to Chan, CancellationToken and Select.
#pragma once

#include <cstddef>

namespace platform::sync {

class Waiter;

struct WaitNode {
  Waiter* waiter = nullptr;
  // Which of the waiter's sources this entry stands for; the winner of the waiter's claim.
  int caseIndex = 0;
  WaitNode* prev = nullptr;
  WaitNode* next = nullptr;
  bool linked = false;
};

class WaitList {
 public:
  void pushBack(WaitNode& node);
  // Does nothing when the node is not in a list, so that owners can always detach.
  void remove(WaitNode& node);
  bool empty() const { return head_ == nullptr; }
  std::size_t size() const;

  // Unlinks and returns the oldest entry whose waiter it could claim, skipping (and keeping) the
  // entries of `self`, which must not be matched with itself. Entries whose waiter another source
  // already claimed are unlinked on the way: their owner no longer waits for this list.
  WaitNode* claimFirst(const Waiter* self);

 private:
  WaitNode* head_ = nullptr;
  WaitNode* tail_ = nullptr;
};

}  // namespace platform::sync
