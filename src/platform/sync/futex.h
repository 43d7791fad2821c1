// Sleeping on a 32-bit word of this process until another thread changes it and wakes the word's
// sleepers: the kernel's futex, which lets the sync module's locks and waits cost a few
// instructions when nobody has to sleep. Thread-safe. Internal to the sync module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::sync {

// Sleeps while `word` holds `expected`, until woken; returns at once when it holds something
// else. Like every sleep on a futex it may also end for no reason: callers look at the word again.
void futexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected);

// Like futexWait, but false once the steady clock reaches `deadline` without a wake.
bool futexWaitUntil(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                    std::chrono::steady_clock::time_point deadline);

// An absolute time on the steady clock (the kernel's CLOCK_MONOTONIC) in whole seconds and the
// nanoseconds beyond them, found without a division, which a 32-bit ARM processor lacks (the
// compiler's 64-bit division costs it a couple of hundred instructions at every sleep). A time
// before the clock's start counts as its start.
struct KernelTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};
KernelTime kernelTime(std::chrono::steady_clock::time_point at);

// Wakes one thread sleeping on the word at `word`. Only the address is used: the word may
// already be gone (its owner saw the change and went on), and then a thread that sleeps on
// other memory at that address may wake early, which every sleeper allows for.
void futexWakeOne(const std::atomic<std::uint32_t>* word);

}  // namespace platform::sync
