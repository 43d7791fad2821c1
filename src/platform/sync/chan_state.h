// The shared state behind every copy of one Chan: the ring of buffered items, the closed mark and
// the lists of blocked takers and putters. Not thread-safe by itself: every *Locked member needs
// mutex() held. Internal to Chan and Select.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sync/mutex.h"
#include "platform/sync/wait_list.h"
#include "platform/sync/waiter.h"

namespace platform::sync {

// A taker's entry; `item` stays empty when the take found the end of a closed channel.
template <typename T>
struct TakeNode : WaitNode {
  std::optional<T> item;
};

// A putter's entry; `item` points at the putter's own copy, moved out only when delivered.
template <typename T>
struct PutNode : WaitNode {
  T* item = nullptr;
  bool delivered = false;
};

template <typename T>
class ChanState {
 public:
  explicit ChanState(std::size_t room) : ring_(room) {}

  Mutex& mutex() { return mutex_; }
  std::size_t room() const { return ring_.size(); }

  // Finishes the take at once when it can: true with the item in node.item, or with node.item
  // empty at the end of a closed and drained channel. False when the take would have to wait.
  bool tryTakeLocked(TakeNode<T>& node) {
    if (count_ > 0) {
      node.item = popFront();
      // The room just freed goes to the oldest blocked putter, keeping the items in put order.
      if (auto* putter = static_cast<PutNode<T>*>(putters_.claimFirst(node.waiter))) {
        pushBack(std::move(*putter->item));
        deliver(*putter);
      }
      return true;
    }
    if (auto* putter = static_cast<PutNode<T>*>(putters_.claimFirst(node.waiter))) {
      node.item.emplace(std::move(*putter->item));
      deliver(*putter);
      return true;
    }
    if (closed_) {
      node.item.reset();
      return true;
    }
    return false;
  }

  // Finishes the put at once when it can: true with node.delivered saying whether the item went
  // in (false on a closed channel, where the item is dropped). False when the put would wait.
  bool tryPutLocked(PutNode<T>& node) {
    if (closed_) {
      node.delivered = false;
      return true;
    }
    if (auto* taker = static_cast<TakeNode<T>*>(takers_.claimFirst(node.waiter))) {
      taker->item.emplace(std::move(*node.item));
      node.delivered = true;
      taker->waiter->complete();
      return true;
    }
    if (count_ < ring_.size()) {
      pushBack(std::move(*node.item));
      node.delivered = true;
      return true;
    }
    return false;
  }

  void attachTakerLocked(TakeNode<T>& node) { takers_.pushBack(node); }
  void attachPutterLocked(PutNode<T>& node) { putters_.pushBack(node); }
  void detachTakerLocked(TakeNode<T>& node) { takers_.remove(node); }
  void detachPutterLocked(PutNode<T>& node) { putters_.remove(node); }

  // Blocked takers see the end, blocked putters fail; buffered items stay to be drained.
  void closeLocked() {
    if (closed_) return;
    closed_ = true;
    while (auto* taker = static_cast<TakeNode<T>*>(takers_.claimFirst(nullptr))) {
      taker->item.reset();
      taker->waiter->complete();
    }
    while (auto* putter = static_cast<PutNode<T>*>(putters_.claimFirst(nullptr))) {
      putter->delivered = false;
      putter->waiter->complete();
    }
  }

  std::size_t waitingTakersLocked() const { return takers_.size(); }
  std::size_t waitingPuttersLocked() const { return putters_.size(); }

 private:
  static void deliver(PutNode<T>& putter) {
    putter.delivered = true;
    putter.waiter->complete();
  }

  // Called with count_ > 0, when the head slot holds an item.
  T popFront() {
    T item = std::move(*ring_[head_]);  // NOLINT(bugprone-unchecked-optional-access)
    ring_[head_].reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return item;
  }

  void pushBack(T&& item) {
    ring_[(head_ + count_) % ring_.size()].emplace(std::move(item));
    ++count_;
  }

  Mutex mutex_;
  std::vector<std::optional<T>> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool closed_ = false;
  WaitList takers_;
  WaitList putters_;
};

}  // namespace platform::sync
