// Where the XDG Base Directory rules put configuration files: the user's directory, then the
// system's. The environment is passed in so callers and tests can choose it. Thread-safe
// (pure functions; processEnvironment reads the environment, which nothing here changes).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xdg {

// The value of an environment variable, or std::nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
Environment processEnvironment();

struct ConfigDirs {
  // XDG_CONFIG_HOME, else $HOME/.config; none when neither variable is set and non-empty.
  std::optional<std::string> user;
  // XDG_CONFIG_DIRS split at every ":" with empty pieces kept (an empty piece means the
  // working directory), else "/etc/xdg".
  std::vector<std::string> system;
};

ConfigDirs configDirs(const Environment& env);

}  // namespace platform::xdg
