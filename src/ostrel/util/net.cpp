#include "ostrel/util/net.h"

#include <cstdio>
#include <cstdlib>

#include "platform/net/address.h"
#include "platform/text/quote.h"

namespace ostrel::util {
namespace {

// A decimal integer from 0 to 65535, as a user writes a bare port.
bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

std::string MakeAddr(std::string_view addr, std::string_view def) {
  if (addr.empty()) return std::string(def);

  const platform::Result<platform::net::HostPort> fallback = platform::net::splitHostPort(def);
  if (!fallback) {
    std::fprintf(stderr, "MakeAddr: default address %s: %s\n", platform::text::quote(def).c_str(),
                 fallback.error().message().c_str());
    std::abort();
  }

  const std::size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) {
    return isPort(addr) ? platform::net::joinHostPort(fallback->host, addr)
                        : platform::net::joinHostPort(addr, fallback->port);
  }
  if (colon == 0) return platform::net::joinHostPort(fallback->host, addr.substr(1));
  if (colon == addr.size() - 1) {
    return platform::net::joinHostPort(addr.substr(0, colon), fallback->port);
  }
  return std::string(addr);
}

}  // namespace ostrel::util
