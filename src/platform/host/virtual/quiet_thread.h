// A thread of the virtual board's program side (the terminal view, the input pipe's reader) that
// takes no signal at all: the program handles the ones it catches on a thread of its own, and
// such a thread may be started before that one has blocked them. Thread-safe.
#pragma once

#include <functional>
#include <thread>

#include "platform/error/error.h"

namespace platform::host::virt {

// Starts `body` on a new thread with every signal blocked; the calling thread's mask is left as
// it was. The error reads "starting its thread: <reason>".
Result<std::thread> startQuietThread(std::function<void()> body);

}  // namespace platform::host::virt
