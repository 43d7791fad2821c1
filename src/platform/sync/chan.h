// A queue between threads in the CSP style: a fixed room (0 makes every put wait until a taker has
// the item), blocking and non-waiting puts and takes, and close. Thread-safe; a Chan is a handle,
// and copies share one channel that lives as long as any copy (or a Select watching it).
//
//   Chan<Event> events(0);
//   std::thread sender([events] { (void)events.put(Event{}); });  // returns once taken
//   while (std::optional<Event> e = events.take()) handle(*e);     // empty once closed, drained
//
// Each thread keeps its own copy: a thread blocked in a put holds the channel alive, so the
// process may end while it waits without touching a destroyed channel. A moved-from handle may
// only be assigned to.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/sync/chan_state.h"
#include "platform/sync/waiter.h"

namespace platform::sync {

template <typename T>
class Chan {
 public:
  explicit Chan(std::size_t room) : state_(std::make_shared<ChanState<T>>(room)) {}

  // Waits for room (or, with room 0, for a taker to take the item). True once the channel has the
  // item; false when the channel is or becomes closed first, and the item is then dropped.
  [[nodiscard]] bool put(T item) const {
    Waiter waiter;
    PutNode<T> node;
    node.waiter = &waiter;
    node.item = &item;
    {
      const std::lock_guard lock(state_->mutex());
      if (state_->tryPutLocked(node)) return node.delivered;
      state_->attachPutterLocked(node);
    }
    waiter.waitDone();
    return node.delivered;
  }

  // Puts only if that needs no waiting: true when there was room (with room 0: a taker waiting);
  // otherwise, or when closed, the item is dropped and the result is false.
  bool tryPut(T item) const {
    PutNode<T> node;
    node.item = &item;
    const std::lock_guard lock(state_->mutex());
    return state_->tryPutLocked(node) && node.delivered;
  }

  // Waits for an item; empty once the channel is closed and everything buffered has been taken.
  std::optional<T> take() const {
    Waiter waiter;
    TakeNode<T> node;
    node.waiter = &waiter;
    {
      const std::lock_guard lock(state_->mutex());
      if (state_->tryTakeLocked(node)) return std::move(node.item);
      state_->attachTakerLocked(node);
    }
    waiter.waitDone();
    return std::move(node.item);
  }

  // An item if one is there without waiting (buffered, or offered by a blocked putter). Empty
  // both when there is none yet and at the end of a closed channel.
  std::optional<T> tryTake() const {
    TakeNode<T> node;
    const std::lock_guard lock(state_->mutex());
    state_->tryTakeLocked(node);
    return std::move(node.item);
  }

  // Refuses further items: blocked putters return false at once, blocked takers drain what is
  // buffered and then see the end. Closing again changes nothing.
  void close() const {
    const std::lock_guard lock(state_->mutex());
    state_->closeLocked();
  }

  std::size_t room() const { return state_->room(); }

 private:
  friend class Select;
  friend struct WaitProbe;

  std::shared_ptr<ChanState<T>> state_;
};

}  // namespace platform::sync
