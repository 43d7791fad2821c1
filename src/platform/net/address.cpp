#include "platform/net/address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/net/errors.h"
#include "platform/text/errno_text.h"

namespace platform::net {
namespace {

Error addrError(std::string_view addr, std::string_view why) {
  std::string msg = "address ";
  msg += addr;
  msg += ": ";
  msg += why;
  return Error(std::move(msg));
}

Error lookupError(std::string_view name, std::string_view why) {
  std::string msg = "lookup ";
  msg += name;
  msg += ": ";
  msg += why;
  return Error::with(std::move(msg), LookupFailure{std::string(name)});
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// True for text that can only mean an IPv4 address ("10.0.0.1", "70000"): the resolver would
// read odd forms of it as numbers too (70000 as 0.1.17.112), where users mean a host name.
bool looksLikeIPv4(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

struct AddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

Result<HostPort> splitHostPort(std::string_view addr) {
  constexpr std::string_view kMissingPort = "missing port in address";
  constexpr std::string_view kTooManyColons = "too many colons in address";

  const std::size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return fail(addrError(addr, kMissingPort));

  HostPort out;
  std::size_t hostStart = 0;  // where '[' may no longer appear
  std::size_t hostEnd = 0;    // where ']' may no longer appear
  if (addr.front() == '[') {
    const std::size_t close = addr.find(']');
    if (close == std::string_view::npos) return fail(addrError(addr, "missing ']' in address"));
    if (close + 1 == addr.size()) return fail(addrError(addr, kMissingPort));
    if (close + 1 != colon) {
      return fail(addrError(addr, addr[close + 1] == ':' ? kTooManyColons : kMissingPort));
    }
    out.host = addr.substr(1, close - 1);
    hostStart = 1;
    hostEnd = close + 1;
  } else {
    out.host = addr.substr(0, colon);
    if (out.host.find(':') != std::string::npos) return fail(addrError(addr, kTooManyColons));
  }
  if (addr.find('[', hostStart) != std::string_view::npos) {
    return fail(addrError(addr, "unexpected '[' in address"));
  }
  if (addr.find(']', hostEnd) != std::string_view::npos) {
    return fail(addrError(addr, "unexpected ']' in address"));
  }
  out.port = addr.substr(colon + 1);
  return out;
}

std::string joinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out += '[';
    out += host;
    out += ']';
  } else {
    out += host;
  }
  out += ':';
  out += port;
  return out;
}

std::string endpointText(const sockaddr* addr, socklen_t size) {
  char host[INET6_ADDRSTRLEN + IF_NAMESIZE + 1] = {};
  if (addr->sa_family == AF_INET && size >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return joinHostPort(host, std::to_string(ntohs(in->sin_port)));
  }
  if (addr->sa_family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    std::string name = host;
    char zone[IF_NAMESIZE] = {};
    if (in6->sin6_scope_id != 0) {
      name += '%';
      name += ::if_indextoname(in6->sin6_scope_id, zone) != nullptr
                  ? std::string(zone)
                  : std::to_string(in6->sin6_scope_id);
    }
    return joinHostPort(name, std::to_string(ntohs(in6->sin6_port)));
  }
  return "?";
}

std::string Endpoint::text() const {
  return endpointText(reinterpret_cast<const sockaddr*>(&addr), size);
}

Result<HostPort> checkTcpAddress(std::string_view addr) {
  Result<HostPort> split = splitHostPort(addr);
  if (!split) return fail(split.error());
  const std::string& port = split->port;
  if (allDigits(port)) {
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || number > 65535) return fail(addrError(addr, "invalid port"));
  }
  if (looksLikeIPv4(split->host)) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, split->host.c_str(), &parsed) != 1) {
      return fail(lookupError(split->host, "no such host"));
    }
  }
  return split;
}

Result<std::vector<Endpoint>> resolveTcp(std::string_view addr) {
  Result<HostPort> split = checkTcpAddress(addr);
  if (!split) return fail(split.error());
  const std::string& host = split->host;
  std::string port = split->port.empty() ? "0" : split->port;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (allDigits(port)) hints.ai_flags |= AI_NUMERICSERV;

  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  const std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
  switch (rc) {
    case 0:
      break;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return fail(lookupError(host, "no such host"));
    case EAI_SERVICE:
      return fail(lookupError("tcp/" + port, "unknown port"));
    case EAI_SYSTEM:
      return fail(lookupError(host, text::errnoText(errno)));
    default:
      return fail(lookupError(host, text::lowerInitial(::gai_strerror(rc))));
  }

  std::vector<Endpoint> endpoints;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.addr, ai->ai_addr, ai->ai_addrlen);
    e.size = ai->ai_addrlen;
    endpoints.push_back(e);
  }
  if (endpoints.empty()) return fail(lookupError(host, "no such host"));
  return endpoints;
}

}  // namespace platform::net
