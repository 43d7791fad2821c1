#include "ostrel/audio/reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrel/audio/path_error.h"
#include "ostrel/audio/pcm.h"
#include "platform/log/log.h"

namespace ostrel::audio {
namespace {

platform::log::Logger logger() {
  return platform::log::root().with("type", "file");
}

// What the reading thread works with; all of it stays valid until the thread is joined.
struct Source {
  int fd;
  int wake;
  std::string path;
  Format format;
  std::size_t frameBytes;
  std::size_t blockBytes;
  platform::sync::Chan<Block> out;
};

// Puts the whole frames of `bytes` on the queue; false when the queue no longer takes them.
bool send(const Source& s, std::span<const std::uint8_t> bytes) {
  const std::size_t whole = bytes.size() - bytes.size() % s.frameBytes;
  if (whole == 0) return true;
  return s.out.put(toBlock(bytes.first(whole), s.format));
}

// Fills blocks from the source and queues them until the source ends, a read fails, the
// queue is closed or the wake descriptor is signalled. Waiting in poll rather than read is
// what lets Halt end the thread while an idle pipe has nothing to say.
void readBlocks(const Source& s) {
  std::vector<std::uint8_t> buffer(s.blockBytes);
  std::size_t filled = 0;
  for (;;) {
    pollfd ready[2] = {{s.fd, POLLIN, 0}, {s.wake, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logger().debug("audio read failed", {{"error", pathError("poll", s.path, errno)}});
      break;
    }
    if (ready[1].revents != 0) return;
    const ssize_t n = ::read(s.fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      logger().debug("audio read failed", {{"error", pathError("read", s.path, errno)}});
      break;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled < buffer.size()) continue;
    if (!send(s, buffer)) return;
    filled = 0;
  }
  send(s, std::span(buffer).first(filled));
}

}  // namespace

Reader::Reader(int fd, std::string path, Format format, std::int32_t channels,
               platform::text::Frequency rate)
    : fd_(fd), path_(std::move(path)), format_(format), channels_(channels), rate_(rate) {}

Reader::~Reader() {
  static_cast<void>(Halt());
}

platform::Status Reader::Halt() {
  if (fd_ < 0) return {};
  stopReading();
  // A close is not retried: on Linux the descriptor is gone even when close reports EINTR.
  if (::close(std::exchange(fd_, -1)) != 0) return platform::fail(pathError("close", path_, errno));
  return {};
}

platform::sync::Chan<Block> Reader::Samples() {
  if (!samples_) {
    samples_.emplace(kQueueRoom);
    startReading();
  }
  return *samples_;
}

void Reader::startReading() {
  const auto unavailable = [this](std::string_view reason) {
    logger().debug("audio samples unavailable", {{"error", reason}});
    samples_->close();
  };
  if (fd_ < 0) return unavailable("audio source halted");
  if (!convertible(format_) || channels_ < 1 || channels_ > kBlockSamples) {
    return unavailable("can not read " + std::to_string(format_.bytes) + "-byte samples in " +
                       std::to_string(channels_) + " channels");
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0) return unavailable(pathError("eventfd", path_, errno).message());

  const auto channels = static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * format_.bytes;
  const std::size_t frames = static_cast<std::size_t>(kBlockSamples) / channels;
  Source source{fd_, wake_, path_, format_, frameBytes, frames * frameBytes, *samples_};
  try {
    reading_ = std::thread([source = std::move(source)] {
      readBlocks(source);
      source.out.close();
    });
  } catch (const std::system_error& e) {
    unavailable(std::string("starting the audio reading thread failed: ") + e.what());
  }
}

void Reader::stopReading() {
  if (samples_) samples_->close();  // a thread waiting to put gives up
  if (wake_ < 0) return;
  const std::uint64_t stop = 1;
  // An eventfd write of 1 cannot fail short of overflowing its counter, which one write can't.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &stop, sizeof stop);
  if (reading_.joinable()) reading_.join();
  ::close(std::exchange(wake_, -1));
}

platform::Result<std::unique_ptr<Stream>> Open(const std::string& path, Format format,
                                               std::int32_t channels,
                                               platform::text::Frequency rate) {
  // No O_NONBLOCK: a named pipe is meant to hold start-up until its writer arrives.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::fail(pathError("open", path, errno));
  // A directory opens for reading but never gives a byte; say so now rather than run on.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return platform::fail(pathError("open", path, EISDIR));
  }
  return std::unique_ptr<Stream>(new Reader(fd, path, format, channels, rate));
}

}  // namespace ostrel::audio
