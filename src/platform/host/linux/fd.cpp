#include "platform/host/linux/fd.h"

namespace platform::host::linux_ {

Result<Fd> openFd(Sys& sys, const std::string& path, int flags) {
  const int fd = sys.open(path, flags);
  if (fd < 0) return fail(sysError("open " + path, -fd));
  return Fd(sys, fd);
}

}  // namespace platform::host::linux_
