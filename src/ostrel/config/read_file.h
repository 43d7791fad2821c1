// Reading a whole configuration file, with errors worded the way users of such daemons know
// them: "open /etc/x.conf: no such file or directory", "read /etc: is a directory".
// Thread-safe.
#pragma once

#include <string>

#include "platform/error/error.h"

namespace ostrel::config {

// The file's bytes. The error names the failed step ("open" or "read"), the path and the
// system's reason, and carries the std::error_code as its detail.
platform::Result<std::string> readFile(const std::string& path);

}  // namespace ostrel::config
