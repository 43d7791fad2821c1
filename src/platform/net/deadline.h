// Waiting on one socket until it is ready or a deadline passes, the common step of dialling,
// reading, writing and accepting on non-blocking sockets. Thread-safe.
#pragma once

#include <chrono>
#include <optional>

#include "platform/net/canceller.h"

namespace platform::net {

using Clock = std::chrono::steady_clock;

// No deadline when empty.
using Deadline = std::optional<Clock::time_point>;

Deadline deadlineAfter(std::optional<std::chrono::milliseconds> limit);

// Waits until `fd` has one of `events` (poll(2) flags) or an error or hang-up to report.
// 0 when ready, ETIMEDOUT when the deadline passed first, ECANCELED when `stop` fired first (or
// had fired before), otherwise the errno of poll.
int waitReady(int fd, short events, Deadline deadline, const Canceller& stop = {});

}  // namespace platform::net
