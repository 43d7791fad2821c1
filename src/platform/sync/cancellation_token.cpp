#include "platform/sync/cancellation_token.h"

#include "platform/sync/waiter.h"

namespace platform::sync {

void TokenState::cancel() {
  const std::lock_guard lock(mutex_);
  if (cancelled_.load(std::memory_order_relaxed)) return;
  cancelled_.store(true, std::memory_order_release);
  while (WaitNode* node = waiters_.claimFirst(nullptr)) node->waiter->complete();
}

const platform::Error& cancelledError() {
  // Leaked on purpose: no destructor at exit that a still-running thread could race with.
  static const platform::Error& error =
      *new platform::Error(platform::Error::sentinel("cancelled"));
  return error;
}

}  // namespace platform::sync
