#include "platform/net/unique_fd.h"

#include <unistd.h>

namespace platform::net {

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform::net
