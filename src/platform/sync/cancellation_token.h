// A one-shot stop request: it starts unset, cancel() sets it for good from any thread and wakes
// every Select waiting on it. Thread-safe; a token is a handle and copies share one flag.
//
//   CancellationToken token;
//   std::thread signalWaiter([token] { waitForInterrupt(); token.cancel(); });
//   ...  // the main loop waits on the token through Select::onCancel
//   return platform::fail(cancelledError());
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/error/error.h"
#include "platform/sync/mutex.h"
#include "platform/sync/wait_list.h"

namespace platform::sync {

// The shared flag and the Selects waiting on it. Thread-safe where not marked *Locked; those
// members need mutex() held. Internal to CancellationToken and Select.
class TokenState {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  Mutex& mutex() { return mutex_; }
  void attachLocked(WaitNode& node) { waiters_.pushBack(node); }
  void detachLocked(WaitNode& node) { waiters_.remove(node); }
  std::size_t waitingLocked() const { return waiters_.size(); }

 private:
  Mutex mutex_;
  std::atomic<bool> cancelled_{false};
  WaitList waiters_;
};

class CancellationToken {
 public:
  CancellationToken() : state_(std::make_shared<TokenState>()) {}

  // Sets the token and wakes its waiters; later calls do nothing. It takes a lock, so a signal is
  // turned into a cancel by a thread that waits for the signal, not by a signal handler.
  void cancel() const { state_->cancel(); }
  bool cancelled() const { return state_->cancelled(); }

 private:
  friend class Select;
  friend struct WaitProbe;

  std::shared_ptr<TokenState> state_;
};

// The error a run stopped by its token ends with, recognised by identity (`platform::is`), not
// by its text "cancelled". It is never destroyed, so threads may still use it while the process
// ends.
const platform::Error& cancelledError();

}  // namespace platform::sync
