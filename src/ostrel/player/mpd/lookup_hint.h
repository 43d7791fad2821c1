// What a user is told when the player's host name does not resolve. A build linked with a
// static C library (OSTREL_STATIC_LIBC) cannot load the system's resolver plug-ins, so names
// that only such a plug-in knows (mDNS ".local" names) never resolve there: its errors say so
// and what to do instead. Other builds leave the error as it is. Thread-safe.
#pragma once

#include "platform/error/error.h"

namespace ostrel::player::mpd {

// `error`, with the hint added when a static build failed to resolve a host name:
// "lookup musicbox.local: no such host (this build resolves names from /etc/hosts and DNS
// only; give the player's address or add the name to /etc/hosts)".
platform::Error withLookupHint(const platform::Error& error);

}  // namespace ostrel::player::mpd
