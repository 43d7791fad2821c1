#include "ostrel/player/mpd/detect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ostrel::player::mpd {
namespace {

constexpr std::string_view kProgram = "mpd";

// A regular file (links followed) that this process may execute.
bool isExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool detectIn(std::string_view searchPath) {
  while (true) {
    const std::size_t end = searchPath.find(':');
    const std::string_view dir = searchPath.substr(0, end);
    if (dir.starts_with('/')) {
      std::string candidate(dir);
      candidate += '/';
      candidate += kProgram;
      if (isExecutable(candidate)) return true;
    }
    if (end == std::string_view::npos) return false;
    searchPath.remove_prefix(end + 1);
  }
}

bool Detect() {
  const char* path = std::getenv("PATH");
  return path != nullptr && detectIn(path);
}

}  // namespace ostrel::player::mpd
