// The protocol version a Music Player Daemon announces in its greeting ("OK MPD 0.23.5"), and
// its parser. Value type and pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::player::mpd {

struct Version {
  int Major = 0;
  int Minor = 0;
  int Patch = 0;

  // "0.23.5".
  std::string String() const;

  friend bool operator==(const Version&, const Version&) = default;
};

// Three decimal integers separated by dots. Errors: "mpd: unexpected version %q" when there are
// not three parts; otherwise the integer parser's error for the first part that is no integer,
// e.g. `strconv.Atoi: parsing "x": invalid syntax` or `... "99999999999": value out of range`.
platform::Result<Version> ParseVersion(std::string_view text);

}  // namespace ostrel::player::mpd
