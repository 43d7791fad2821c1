// Whether MPD is installed on this machine, the test by which auto-detection picks the "mpd"
// player type. Reads the file system only; thread-safe.
#pragma once

#include <string_view>

namespace ostrel::player::mpd {

// True when an executable file named "mpd" lies in a directory of the search path (PATH).
bool Detect();

// The same test over a search path given as text: directories separated by colons. Only
// absolute directories count: a program found through "." or an empty entry depends on the
// working directory and says nothing about what is installed.
bool detectIn(std::string_view searchPath);

}  // namespace ostrel::player::mpd
