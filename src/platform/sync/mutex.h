// The lock of a channel's or a token's waiters, held only for the few steps that look at or change
// them: taking it and giving it back is one atomic operation each while nobody else holds it,
// with no call into the C library (whose locks cost a 32-bit ARM board a few hundred instructions
// each, at every wake-up of the main loop). A thread that finds it held sleeps on a futex. Usable
// with std::lock_guard; not recursive. Thread-safe. Internal to the sync module.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::sync {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() {
    std::uint32_t seen = kFree;
    if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      lockContended(seen);
    }
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) wakeOne();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  // Held, and a thread may be sleeping on it: the unlock must wake one.
  static constexpr std::uint32_t kContended = 2;

  void lockContended(std::uint32_t seen);
  void wakeOne();

  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace platform::sync
