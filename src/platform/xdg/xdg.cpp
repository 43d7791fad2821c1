#include "platform/xdg/xdg.h"

#include <cstdlib>

#include "platform/xdg/path.h"

namespace platform::xdg {
namespace {

// A variable counts only when it is set and not empty.
std::optional<std::string> nonEmpty(const Environment& env, const std::string& name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

Environment processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ConfigDirs configDirs(const Environment& env) {
  ConfigDirs dirs;
  if (auto home = nonEmpty(env, "XDG_CONFIG_HOME")) {
    dirs.user = std::move(home);
  } else if (auto userHome = nonEmpty(env, "HOME")) {
    dirs.user = join({*userHome, ".config"});
  }

  if (const auto list = nonEmpty(env, "XDG_CONFIG_DIRS")) {
    std::string_view rest = *list;
    for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
      dirs.system.emplace_back(rest.substr(0, colon));
      rest.remove_prefix(colon + 1);
    }
    dirs.system.emplace_back(rest);
  } else {
    dirs.system.emplace_back("/etc/xdg");
  }
  return dirs;
}

}  // namespace platform::xdg
