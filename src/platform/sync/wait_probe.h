// Lets tests see how many threads wait on a channel or a token, so that a test acts exactly while
// another thread is blocked instead of sleeping and hoping. For tests only.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/sync/cancellation_token.h"
#include "platform/sync/chan.h"

namespace platform::sync {

struct WaitProbe {
  template <typename T>
  static std::size_t takers(const Chan<T>& chan) {
    const std::lock_guard lock(chan.state_->mutex());
    return chan.state_->waitingTakersLocked();
  }

  template <typename T>
  static std::size_t putters(const Chan<T>& chan) {
    const std::lock_guard lock(chan.state_->mutex());
    return chan.state_->waitingPuttersLocked();
  }

  static std::size_t waiters(const CancellationToken& token) {
    const std::lock_guard lock(token.state_->mutex());
    return token.state_->waitingLocked();
  }
};

// True once `condition` holds; false only after a deadline far beyond any healthy run, so that a
// broken primitive fails its test instead of hanging it.
template <typename Condition>
bool eventually(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace platform::sync
