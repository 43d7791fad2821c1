// The system calls through which the Linux drivers reach devices: one narrow interface whose
// kernel implementation calls the real system, and which tests replace to play the kernel.
// The kernel implementation is thread-safe; a replacement need be safe only for its test.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/io/unique_fd.h"

namespace platform::host::linux_ {

// Every call returns a non-negative result on success, or minus the errno value; none logs.
// Descriptors it opens are owned by io::UniqueFd values that close them through it (close is
// the io::Closer's).
class Sys : public io::Closer {
 public:
  virtual ~Sys() = default;
  virtual int open(const std::string& path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  // Bytes read into `buf`.
  virtual std::int64_t read(int fd, std::span<std::byte> buf) = 0;
  // How many of `fds` are ready (their revents set), 0 once `timeoutMs` passed (-1: none).
  virtual int poll(std::span<pollfd> fds, int timeoutMs) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  virtual std::expected<std::vector<std::string>, int> listDirectory(const std::string& path) = 0;
};

// The real kernel.
Sys& kernel();

// The detail of an error that a system call reported, for callers that test for the cause.
struct SysErrno {
  int value;
};

// "<context>: <errno text>" ("remote I/O error"), carrying SysErrno.
Error sysError(std::string_view context, int err);

}  // namespace platform::host::linux_
