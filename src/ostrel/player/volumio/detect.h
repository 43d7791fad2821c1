// Whether this machine is a Volumio system, the test by which auto-detection picks the
// "volumio" player type ahead of plain MPD. Reads the file system only; thread-safe.
#pragma once

#include <string>

namespace ostrel::player::volumio {

// True when "/volumio" is a directory (symbolic links followed).
bool Detect();

// The same test for another path: false when it is absent, cannot be examined or is anything
// but a directory.
bool detectAt(const std::string& path);

}  // namespace ostrel::player::volumio
