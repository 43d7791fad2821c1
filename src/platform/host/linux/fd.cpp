#include "platform/host/linux/fd.h"

namespace platform::host::linux_ {

Result<io::UniqueFd> openFd(Sys& sys, const std::string& path, int flags) {
  const int fd = sys.open(path, flags);
  if (fd < 0) return fail(sysError("open " + path, -fd));
  return io::UniqueFd(fd, sys);
}

}  // namespace platform::host::linux_
