#include "platform/host/linux/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/text/errno_text.h"

namespace platform::host::linux_ {
namespace {

class KernelSys : public Sys {
 public:
  int open(const std::string& path, int flags) override {
    int fd;
    do {
      fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
  }

  int close(int fd) override {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    return ::close(fd) < 0 ? -errno : 0;
  }

  int ioctl(int fd, unsigned long request, void* arg) override {
    // Not retried on EINTR: a transfer that was interrupted may have been half sent.
    const int r = ::ioctl(fd, request, arg);
    return r < 0 ? -errno : r;
  }

  std::int64_t read(int fd, std::span<std::byte> buf) override {
    ssize_t n;
    do {
      n = ::read(fd, buf.data(), buf.size());
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
  }

  int poll(std::span<pollfd> fds, int timeoutMs) override {
    // A wait without end is taken up again after a signal; one with an end is not, and its
    // caller sees 0 as for the end.
    int n;
    do {
      n = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR && timeoutMs < 0);
    if (n < 0 && errno == EINTR) return 0;
    return n < 0 ? -errno : n;
  }

  std::expected<std::vector<std::string>, int> listDirectory(const std::string& path) override {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return std::unexpected(errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return std::unexpected(errno);
    return names;
  }
};

}  // namespace

Sys& kernel() {
  static KernelSys sys;
  return sys;
}

Error sysError(std::string_view context, int err) {
  return Error::with(std::string(context) + ": " + text::errnoText(err), SysErrno{err});
}

}  // namespace platform::host::linux_
