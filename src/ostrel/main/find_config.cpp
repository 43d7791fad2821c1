#include "ostrel/main/find_config.h"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include "platform/log/log.h"
#include "platform/xdg/path.h"

namespace ostrel::main {
namespace {

constexpr std::array<std::string_view, 2> kFileNames{"ostrel.conf", "ostrel.cfg"};

}  // namespace

bool isNonDirectory(const std::string& path) {
  // The 64-bit call, so that large inode numbers do not fail the query on 32-bit systems.
  struct stat64 st {};
  return ::stat64(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string findConfigFile(const platform::xdg::Environment& env, const FileProbe& probe) {
  const platform::xdg::ConfigDirs xdgDirs = platform::xdg::configDirs(env);
  std::vector<std::string> dirs;
  if (xdgDirs.user) dirs.push_back(*xdgDirs.user);
  dirs.insert(dirs.end(), xdgDirs.system.begin(), xdgDirs.system.end());
  dirs.emplace_back(".");

  const platform::log::Logger& log = platform::log::root();
  for (const std::string& dir : dirs) {
    for (const std::string_view name : kFileNames) {
      std::string candidate = platform::xdg::join({dir, name});
      log.trace("auto detecting configuration file", {{"name", candidate}});
      if (probe(candidate)) {
        log.trace("found configuration file", {{"name", candidate}});
        return candidate;
      }
    }
  }
  return "";
}

std::string findConfigFile() {
  return findConfigFile(platform::xdg::processEnvironment(), isNonDirectory);
}

}  // namespace ostrel::main
