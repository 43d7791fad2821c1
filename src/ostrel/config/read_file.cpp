#include "ostrel/config/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ostrel::config {
namespace {

// Owns one open descriptor for the length of a read.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }

  int fd() const { return fd_; }

 private:
  int fd_;
};

// "open <path>: no such file or directory": the system's reason starts in lower case, as it
// does in the messages of most Unix tools' libraries; acronyms ("RPC ...") stay as they are.
platform::Error systemError(const char* op, const std::string& path, int code) {
  std::error_code ec(code, std::generic_category());
  std::string reason = ec.message();
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return platform::Error::with(std::string(op) + " " + path + ": " + reason, ec);
}

}  // namespace

platform::Result<std::string> readFile(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::fail(systemError("open", path, errno));
  const OpenFile file(fd);

  std::string text;
  struct stat info {};
  if (::fstat(file.fd(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::fail(systemError("read", path, errno));
    }
    if (n == 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace ostrel::config
