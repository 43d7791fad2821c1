// Opening TCP client connections by address text, with a time limit. Thread-safe.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/error/error.h"
#include "platform/net/canceller.h"
#include "platform/net/line_conn.h"

namespace platform::net {

// Connects to "host:port", trying the addresses the host resolves to in the resolver's order
// until one answers. `timeout` bounds the attempts together (each gets a fair share of what is
// left); the lookup itself is bounded by the resolver's own limits. When every attempt fails
// the first attempt's error is returned. `stop` ends the attempts at once, and the connection
// made keeps watching it (see LineConn). Errors: "dial tcp: lookup nosuchhost: no such host",
// "dial tcp 127.0.0.1:6600: connection refused", "dial tcp 10.0.0.9:6600: i/o timeout",
// "dial tcp 10.0.0.9:6600: operation was canceled".
Result<LineConn> dialTcp(std::string_view addr, std::chrono::milliseconds timeout,
                         const Canceller& stop = {});

}  // namespace platform::net
