#include "platform/sync/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform::sync {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel reads the word itself");

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kLow32 = 0xFFFF'FFFF;

// n / 10^9 for n below 2^63: the high half of n times ceil(2^93 / 10^9), shifted by 29 (exact in
// that range, since the reciprocal's rounding error times n stays below 2^93), multiplied in
// 32-bit halves.
std::uint64_t wholeSeconds(std::uint64_t n) {
  constexpr std::uint64_t kReciprocal = 0x8970'5F41'36B4'A598;
  const std::uint64_t nLow = n & kLow32;
  const std::uint64_t nHigh = n >> 32;
  const std::uint64_t rLow = kReciprocal & kLow32;
  const std::uint64_t rHigh = kReciprocal >> 32;
  const std::uint64_t lowLow = nLow * rLow;
  const std::uint64_t lowHigh = nLow * rHigh;
  const std::uint64_t highLow = nHigh * rLow;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow32) + (highLow & kLow32);
  const std::uint64_t high = nHigh * rHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return high >> 29;
}

// FUTEX_WAIT_BITSET with an absolute deadline: 0 when woken (or for no reason), else errno.
template <typename Timespec>
int waitBitset(long call, const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               const Timespec& at) {
  const long rc = ::syscall(call, &word, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, &at,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
  return rc == 0 ? 0 : errno;
}

// The kernel's two layouts of a time: 64-bit fields (futex on 64-bit systems, futex_time64 on
// 32-bit ones) and the 32-bit fields of the old futex call of 32-bit systems.
struct Time64 {
  std::int64_t tv_sec;
  std::int64_t tv_nsec;
};
struct Time32 {
  std::int32_t tv_sec;
  std::int32_t tv_nsec;
};

int waitUntil(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
              const KernelTime& at) {
  if constexpr (sizeof(long) == sizeof(std::int64_t)) {
    return waitBitset(SYS_futex, word, expected, Time64{at.seconds, at.nanoseconds});
  } else {
#ifdef SYS_futex_time64
    // Kernels before 5.1 lack futex_time64; after the first refusal the old call serves.
    static std::atomic<bool> oldKernel{false};
    if (!oldKernel.load(std::memory_order_relaxed)) {
      const int err =
          waitBitset(SYS_futex_time64, word, expected, Time64{at.seconds, at.nanoseconds});
      if (err != ENOSYS) return err;
      oldKernel.store(true, std::memory_order_relaxed);
    }
#endif
    // Beyond 2038 on this clock means a machine up for decades: wait as far as the call reaches.
    const std::int64_t reach = std::numeric_limits<std::int32_t>::max();
    const Time32 old{static_cast<std::int32_t>(at.seconds < reach ? at.seconds : reach),
                     static_cast<std::int32_t>(at.nanoseconds)};
    return waitBitset(SYS_futex, word, expected, old);
  }
}

}  // namespace

KernelTime kernelTime(std::chrono::steady_clock::time_point at) {
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  if (ns <= 0) return {};
  const std::uint64_t seconds = wholeSeconds(static_cast<std::uint64_t>(ns));
  return {
      static_cast<std::int64_t>(seconds),
      static_cast<std::int64_t>(static_cast<std::uint64_t>(ns) - seconds * kNanosecondsPerSecond)};
}

void futexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  // No timeout, so no time layout to choose.
  ::syscall(SYS_futex, &word, FUTEX_WAIT | FUTEX_PRIVATE_FLAG, expected, nullptr, nullptr, 0);
}

bool futexWaitUntil(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                    std::chrono::steady_clock::time_point deadline) {
  return waitUntil(word, expected, kernelTime(deadline)) != ETIMEDOUT;
}

void futexWakeOne(const std::atomic<std::uint32_t>* word) {
  ::syscall(SYS_futex, word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

}  // namespace platform::sync
