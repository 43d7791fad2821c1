// The system's text for an error number, worded to follow a colon in a message:
// "open /dev/i2c-1: permission denied", "dial tcp 127.0.0.1:6600: connection refused".
//
//   return fail(context + ": " + platform::text::errnoText(errno));
//   return fail(platform::text::pathError("open", path, errno));
//
// Two wordings live here, and they part only where the system's text starts with an acronym
// (of Linux's texts, only "RFS specific error"): the device, board and network errors lower
// the first letter whatever follows it ("rFS specific error"), the file errors keep the acronym.
// Both are kept so that every message reads as it always has. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::text {

// A message of the C library ("Connection refused", "Name or service not known") with its
// first letter in lower case when it is a capital.
std::string lowerInitial(std::string message);

// The system's text for `err` through lowerInitial: "remote I/O error".
std::string errnoText(int err);

// "<op> <path>: <reason>", the system's reason for `err` starting in lower case unless it opens
// with an acronym: "open /etc/ostrel.conf: no such file or directory". The std::error_code is
// the detail, so callers can test for the condition.
Error pathError(std::string_view op, std::string_view path, int err);

}  // namespace platform::text
