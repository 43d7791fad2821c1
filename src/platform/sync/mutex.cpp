#include "platform/sync/mutex.h"

#include "platform/sync/futex.h"

namespace platform::sync {

void Mutex::lockContended(std::uint32_t seen) {
  // Marked contended before every sleep, so that the holder's unlock wakes a sleeper; a thread
  // that then takes the lock keeps the mark, which costs at most one wake-up that finds nobody.
  if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
  while (seen != kFree) {
    futexWait(state_, kContended);
    seen = state_.exchange(kContended, std::memory_order_acquire);
  }
}

void Mutex::wakeOne() {
  futexWakeOne(&state_);
}

}  // namespace platform::sync
