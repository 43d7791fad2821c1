#include "ostrel/player/volumio/detect.h"

#include <sys/stat.h>

namespace ostrel::player::volumio {

bool detectAt(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Detect() {
  return detectAt("/volumio");
}

}  // namespace ostrel::player::volumio
