// Reading a whole configuration file, with errors worded the way users of such daemons know
// them: "open /etc/x.conf: no such file or directory", "read /etc: is a directory".
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>

#include "platform/error/error.h"

namespace ostrel::config {

// The largest configuration file read. A real one is a few kilobytes; the limit keeps a path
// that names a log, an image or a growing file from costing the board its memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// The file's bytes. Only a regular file of at most kMaxFileBytes is read: a named pipe, a
// device, a socket or a directory is refused without waiting on it or reading from it. The
// error names the failed step ("open" or "read"), the path and the reason; a failure of the
// system carries its std::error_code as the detail.
platform::Result<std::string> readFile(const std::string& path);

}  // namespace ostrel::config
