// The search for the configuration file when none is given on the command line: in the
// user's XDG configuration directory, then the system ones, then the working directory, for
// "ostrel.conf" and then "ostrel.cfg" in each. Not thread-safe with changes to the
// environment; otherwise free of state.
#pragma once

#include <functional>
#include <string>

#include "platform/xdg/xdg.h"

namespace ostrel::main {

// Whether a candidate path counts as found.
using FileProbe = std::function<bool(const std::string& path)>;

// The path's status can be read, following symbolic links, and it is not a directory. Any
// failure (missing, dangling link, no permission) counts as not found; nothing is opened.
bool isNonDirectory(const std::string& path);

// The first candidate that `probe` accepts, or "" when none does. Each candidate is logged at
// trace level as it is tried, and the one found once more.
std::string findConfigFile(const platform::xdg::Environment& env, const FileProbe& probe);

// The same over the process's environment and file system.
std::string findConfigFile();

}  // namespace ostrel::main
