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
  // Inline, as each wait of a Select attaches and detaches its entries.
  void pushBack(WaitNode& node) {
    node.prev = tail_;
    node.next = nullptr;
    node.linked = true;
    if (tail_ != nullptr) {
      tail_->next = &node;
    } else {
      head_ = &node;
    }
    tail_ = &node;
  }
  // Does nothing when the node is not in a list, so that owners can always detach.
  void remove(WaitNode& node) {
    if (!node.linked) return;
    if (node.prev != nullptr) {
      node.prev->next = node.next;
    } else {
      head_ = node.next;
    }
    if (node.next != nullptr) {
      node.next->prev = node.prev;
    } else {
      tail_ = node.prev;
    }
    node.prev = nullptr;
    node.next = nullptr;
    node.linked = false;
  }
  bool empty() const { return head_ == nullptr; }
  std::size_t size() const;

  // Unlinks and returns the oldest entry whose waiter it could claim, skipping (and keeping) the
  // entries of `self`, which must not be matched with itself. Entries whose waiter another source
  // already claimed are unlinked on the way: their owner no longer waits for this list.
  WaitNode* claimFirst(const Waiter* self) { return empty() ? nullptr : claimFirstListed(self); }

 private:
  WaitNode* claimFirstListed(const Waiter* self);

  WaitNode* head_ = nullptr;
  WaitNode* tail_ = nullptr;
};

}  // namespace platform::sync
