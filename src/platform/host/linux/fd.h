// Opening a device file through Sys: the descriptor comes owned, and closes through the same
// Sys, so a test playing the kernel sees both ends. Thread-safe as the Sys is.
#pragma once

#include <string>

#include "platform/host/linux/sys.h"
#include "platform/io/unique_fd.h"

namespace platform::host::linux_ {

// Opens `path`; the error reads "open <path>: <reason>".
Result<io::UniqueFd> openFd(Sys& sys, const std::string& path, int flags);

}  // namespace platform::host::linux_
