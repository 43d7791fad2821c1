// The errors of network operations, worded the way Go programs word them because those are the
// texts MPD users know from their logs: "dial tcp 127.0.0.1:6600: connection refused", "EOF",
// "read tcp 127.0.0.1:40112->127.0.0.1:6600: i/o timeout". Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::net {

// The peer ended the connection: "EOF". Compare with `is`.
const Error& eofError();

// The connection was closed on this side, possibly by another thread while an operation waited:
// "use of closed network connection". Compare with `is`.
const Error& closedError();

// The detail of an error from an operation that ran out of time; its message is "i/o timeout".
struct Timeout {};
Error timeoutError();

// "<op> tcp <addr>: <cause>", e.g. "read tcp 127.0.0.1:40112->127.0.0.1:6600: EOF".
Error opError(std::string_view op, std::string_view addr, const Error& cause);

}  // namespace platform::net
