// Completing the address of a network service from what a user configured: a host, a port, a
// host and a port, or nothing, filled in from a default. Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::util {

// "host:port" for `addr`, taking what it leaves out from `def` ("localhost:6600"): empty gives
// `def`; a bare port (an integer 0-65535) the default host; a bare host, or a host and a colon,
// the default port; a colon and a port the default host. Anything else with a colon is
// returned unchanged. A host holding a colon is put in square brackets ("fe80::1:" gives
// "[fe80::1]:6600"). A `def` that is not "host:port" is a programming error and aborts.
std::string MakeAddr(std::string_view addr, std::string_view def);

}  // namespace ostrel::util
