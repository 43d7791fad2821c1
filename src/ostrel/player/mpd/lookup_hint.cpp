#include "ostrel/player/mpd/lookup_hint.h"

#include <string>

#include "platform/net/address.h"

namespace ostrel::player::mpd {

platform::Error withLookupHint(const platform::Error& error) {
#ifdef OSTREL_STATIC_LIBC
  const auto* failure = error.as<platform::net::LookupFailure>();
  // A service name ("tcp/http") is not the host the user gave.
  if (failure != nullptr && !failure->name.starts_with("tcp/")) {
    return platform::Error::with(error.message() +
                                     " (this build resolves names from /etc/hosts and DNS only; "
                                     "give the player's address or add the name to /etc/hosts)",
                                 *failure);
  }
#endif
  return error;
}

}  // namespace ostrel::player::mpd
