#include "ostrel/config/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/io/unique_fd.h"
#include "platform/text/errno_text.h"

namespace ostrel::config {
namespace {

using platform::text::pathError;

// The refusal of anything but a regular file: a directory as the system words it, the rest
// by what they are, since reading them would wait for a writer or never end.
platform::Error notRegular(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return pathError("read", path, EISDIR);
  const char* kind = "a special file";
  if (S_ISFIFO(mode)) kind = "a named pipe";
  if (S_ISCHR(mode)) kind = "a character device";
  if (S_ISBLK(mode)) kind = "a block device";
  if (S_ISSOCK(mode)) kind = "a socket";
  return platform::Error("read " + path + ": is " + kind + ", not a regular file");
}

platform::Error tooLarge(const std::string& path) {
  return platform::Error("read " + path + ": file too large: a configuration file holds at most " +
                         std::to_string(kMaxFileBytes) + " bytes");
}

// Why the file that `info` describes is not read, if it is not.
std::optional<platform::Error> refusal(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return notRegular(path, info.st_mode);
  if (info.st_size > static_cast<off_t>(kMaxFileBytes)) return tooLarge(path);
  return std::nullopt;
}

}  // namespace

platform::Result<std::string> readFile(const std::string& path) {
  // Looked at before it is opened: opening a device can have effects of its own. A path that
  // cannot be looked at is left to the open, whose error users know.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (auto refused = refusal(path, info)) return platform::fail(std::move(*refused));
  }

  // Not blocking, so that a named pipe put there since the look above cannot hold the open
  // until a writer comes; the descriptor itself is checked again below.
  platform::io::UniqueFd file;
  do {
    file = platform::io::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  } while (!file.valid() && errno == EINTR);
  if (!file.valid()) return platform::fail(pathError("open", path, errno));
  if (::fstat(file.get(), &info) != 0) return platform::fail(pathError("read", path, errno));
  if (auto refused = refusal(path, info)) return platform::fail(std::move(*refused));

  // The limit holds for what is read, too: the file may grow while it is read.
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::fail(pathError("read", path, errno));
    }
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      return platform::fail(tooLarge(path));
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace ostrel::config
