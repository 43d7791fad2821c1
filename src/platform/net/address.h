// TCP addresses as text ("musicbox:6600", "[fe80::1]:6600") and their resolution into socket
// addresses through the system's resolver (/etc/hosts, DNS). Errors read like Go's:
// "address ::1: too many colons in address", "lookup nosuchhost: no such host".
// Pure functions and value types; thread-safe. Resolving blocks for as long as the resolver
// takes (its own time limits apply).
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::net {

struct HostPort {
  std::string host;  // without square brackets
  std::string port;
};

// Splits "host:port", "[host]:port" or "[host%zone]:port" at the port's colon. A host with a
// colon must be in square brackets. Errors: "address X: missing port in address", "... too
// many colons in address", "... missing ']' in address", "... unexpected '[' in address",
// "... unexpected ']' in address".
Result<HostPort> splitHostPort(std::string_view addr);

// "host:port", with the host in square brackets when it holds a colon (an IPv6 address).
std::string joinHostPort(std::string_view host, std::string_view port);

// One socket address of a resolved host.
struct Endpoint {
  sockaddr_storage addr{};
  socklen_t size = 0;

  int family() const { return addr.ss_family; }
  // "127.0.0.1:6600", "[::1]:6600", "[fe80::1%eth0]:6600".
  std::string text() const;
};

// The text form of a socket address as the kernel reports it (getsockname, getpeername).
std::string endpointText(const sockaddr* addr, socklen_t size);

// The detail of a failed lookup, kept along the error's chain: the host name, or "tcp/NAME" for a
// service name, that the resolver could not resolve.
struct LookupFailure {
  std::string name;
};

// "host:port" split as resolveTcp takes it, checked in form without a lookup: the errors of
// splitHostPort, "address X: invalid port" for a number beyond 65535, and "lookup HOST: no
// such host" for a host that can only be meant as an IPv4 address and is none ("10.0.0.300").
Result<HostPort> checkTcpAddress(std::string_view addr);

// The TCP endpoints of "host:port", in the resolver's order of preference. The port is a
// number from 0 to 65535 or a service name; an empty host means this machine. Errors:
// those of splitHostPort, "address X: invalid port", "lookup tcp/NAME: unknown port",
// "lookup HOST: no such host" and the resolver's other failures.
Result<std::vector<Endpoint>> resolveTcp(std::string_view addr);

}  // namespace platform::net
