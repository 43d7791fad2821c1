#include "platform/net/deadline.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>

namespace platform::net {

Deadline deadlineAfter(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return std::nullopt;
  return Clock::now() + *limit;
}

int waitReady(int fd, short events, Deadline deadline, const Canceller& stop) {
  for (;;) {
    if (stop.cancelled()) return ECANCELED;
    int timeoutMs = -1;
    if (deadline) {
      const auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) return ETIMEDOUT;
      // Rounded up, so that a wait never ends just short of the deadline and spins.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeoutMs = ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
    }
    // poll(2) passes over an entry whose descriptor is negative: a stop that never fires.
    pollfd p[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    const int rc = ::poll(p, 2, timeoutMs);
    if (rc > 0) return p[1].revents != 0 ? ECANCELED : 0;
    if (rc == 0) continue;  // the loop's check decides whether the deadline has passed
    if (errno != EINTR) return errno;
  }
}

}  // namespace platform::net
