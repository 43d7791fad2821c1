// The error of a failed operation on a path, worded the way users of Unix daemons know it:
// "open /run/snd.fifo: no such file or directory". Pure function; thread-safe.
#pragma once

#include <string_view>

#include "platform/error/error.h"

namespace ostrel::audio {

// "<op> <path>: <reason>", the system's reason for `code` (an errno value) starting in lower
// case; the std::error_code is kept as the detail, so callers can test for the condition.
platform::Error pathError(std::string_view op, std::string_view path, int code);

}  // namespace ostrel::audio
