#include "platform/io/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace platform::io {

int UniqueFd::close() noexcept {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  if (closer_ != nullptr) return -closer_->close(fd);
  return ::close(fd) < 0 ? errno : 0;
}

}  // namespace platform::io
