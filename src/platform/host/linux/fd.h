// The owner of one file descriptor opened through Sys: closes it through the same Sys when
// dropped or reset; moves but never copies. Not thread-safe.
#pragma once

#include <utility>

#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

class Fd {
 public:
  Fd() = default;
  Fd(Sys& sys, int fd) noexcept : sys_(&sys), fd_(fd) {}
  Fd(Fd&& other) noexcept : sys_(other.sys_), fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      sys_ = other.sys_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  Sys& sys() const { return *sys_; }

  // Closes the descriptor now, if one is held.
  void reset() noexcept {
    if (fd_ >= 0) sys_->close(std::exchange(fd_, -1));
  }

 private:
  Sys* sys_ = nullptr;
  int fd_ = -1;
};

// Opens `path`; the error reads "open <path>: <reason>".
Result<Fd> openFd(Sys& sys, const std::string& path, int flags);

}  // namespace platform::host::linux_
