#include "ostrel/audio/reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrel/audio/pace.h"
#include "ostrel/audio/pcm.h"
#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"

namespace ostrel::audio {
namespace {

using platform::text::pathError;

// What the reading thread works with; all of it stays valid until the thread is joined.
struct Source {
  int fd;
  int wake;
  platform::log::Logger log;
  std::string path;
  Format format;
  std::size_t frameBytes;
  std::size_t blockBytes;
  platform::sync::Chan<Block> out;
  // A plain file or a device gives samples as fast as it is read: it is read at `rate`, a
  // chunk of frames at a time. A pipe or socket is read as its writer fills it.
  std::optional<Pace> pace;
  std::int64_t chunkFrames;
};

// Waits until `at`, or until the wake descriptor is signalled: false then.
bool sleepUntil(const Source& s, Pace::Clock::time_point at) {
  const auto left = std::max(at - Pace::Clock::now(), Pace::Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
  pollfd wake{s.wake, POLLIN, 0};
  return ::ppoll(&wake, 1, &timeout, nullptr) <= 0 || wake.revents == 0;
}

// Once every writer of a pipe has gone, holds a write end of our own, so that the next writer
// (a music player started again) is waited for rather than taken for the end of the samples.
platform::io::UniqueFd holdPipeOpen(const Source& s) {
  const std::string self = "/proc/self/fd/" + std::to_string(s.fd);
  platform::io::UniqueFd writer(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!writer.valid()) {
    s.log.debug("audio read ended", {{"error", pathError("open", self, errno)}});
  }
  return writer;
}

// Queues the samples of the source as they come, whole frames at a time, until the source
// ends, a read fails, the queue is closed or the wake descriptor is signalled. Waiting in poll
// rather than read is what lets Halt end the thread while an idle pipe has nothing to say.
void readBlocks(Source& s) {
  std::vector<std::uint8_t> buffer(s.blockBytes);
  std::size_t filled = 0;  // the bytes of a frame that the last read began
  platform::io::UniqueFd writer;
  for (;;) {
    std::size_t room = buffer.size() - filled;
    if (s.pace) {
      const std::int64_t due = s.pace->due(Pace::Clock::now());
      if (due < s.chunkFrames) {
        if (!sleepUntil(s, s.pace->when(s.chunkFrames))) return;
        continue;
      }
      room = std::min(room, static_cast<std::size_t>(due) * s.frameBytes);
    }
    pollfd ready[2] = {{s.fd, POLLIN, 0}, {s.wake, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      s.log.debug("audio read failed", {{"error", pathError("poll", s.path, errno)}});
      return;
    }
    if (ready[1].revents != 0) return;
    const ssize_t n = ::read(s.fd, buffer.data() + filled, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      s.log.debug("audio read failed", {{"error", pathError("read", s.path, errno)}});
      return;
    }
    if (n == 0) {
      if (s.pace || writer.valid()) return;
      writer = holdPipeOpen(s);
      if (!writer.valid()) return;
      continue;
    }
    filled += static_cast<std::size_t>(n);
    const std::size_t whole = filled - filled % s.frameBytes;
    if (whole == 0) continue;
    // Each read goes out at once: the newest samples matter more than full blocks.
    if (!s.out.put(toBlock(std::span(buffer).first(whole), s.format))) return;
    if (s.pace) s.pace->take(static_cast<std::int64_t>(whole / s.frameBytes));
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    filled -= whole;
  }
}

}  // namespace

Reader::Reader(platform::io::UniqueFd fd, std::string path, Format format, std::int32_t channels,
               platform::text::Frequency rate)
    : fd_(std::move(fd)),
      path_(std::move(path)),
      format_(format),
      channels_(channels),
      rate_(rate),
      log_(platform::log::root().with("type", "file")) {}

Reader::~Reader() {
  static_cast<void>(Halt());
}

platform::Status Reader::Halt() {
  if (!fd_.valid()) return {};
  stopReading();
  if (const int err = fd_.close(); err != 0) return platform::fail(pathError("close", path_, err));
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
  if (!samples_) return;  // Samples() makes the queue before it starts the reading
  const auto unavailable = [this](std::string_view reason) {
    log_.debug("audio samples unavailable", {{"error", reason}});
    samples_->close();
  };
  if (!fd_.valid()) return unavailable("audio source halted");
  if (!convertible(format_) || channels_ < 1 || channels_ > kBlockSamples) {
    return unavailable("can not read " + std::to_string(format_.bytes) + "-byte samples in " +
                       std::to_string(channels_) + " channels");
  }
  wake_ = platform::io::UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!wake_.valid()) return unavailable(pathError("eventfd", path_, errno).message());

  const auto channels = static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * format_.bytes;
  const std::size_t frames = static_cast<std::size_t>(kBlockSamples) / channels;
  Source source{fd_.get(),  wake_.get(),         log_,      path_, format_,
                frameBytes, frames * frameBytes, *samples_, {},    0};
  struct stat status {};
  if (::fstat(fd_.get(), &status) == 0 && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
    if (rate_.microHertz() <= 0) return unavailable("can not read a file at " + rate_.text());
    // A chunk of about 20 ms: fresh enough for a picture drawn 15 times a second.
    const auto chunk = rate_.microHertz() / (50 * platform::text::Frequency::kMicroHertzPerHertz);
    source.chunkFrames = std::clamp<std::int64_t>(chunk, 1, static_cast<std::int64_t>(frames));
    source.pace.emplace(rate_, Pace::Clock::now(), static_cast<std::int64_t>(frames));
  }
  try {
    reading_ = std::thread([source = std::move(source)]() mutable {
      readBlocks(source);
      source.out.close();
    });
  } catch (const std::system_error& e) {
    unavailable(std::string("starting the audio reading thread failed: ") + e.what());
  }
}

void Reader::stopReading() {
  if (samples_) samples_->close();  // a thread waiting to put gives up
  if (!wake_.valid()) return;
  const std::uint64_t stop = 1;
  // An eventfd write of 1 cannot fail short of overflowing its counter, which one write can't.
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &stop, sizeof stop);
  if (reading_.joinable()) reading_.join();
  wake_.reset();
}

platform::Result<std::unique_ptr<Stream>> Open(const std::string& path, Format format,
                                               std::int32_t channels,
                                               platform::text::Frequency rate) {
  // No O_NONBLOCK: a named pipe is meant to hold start-up until its writer arrives.
  platform::io::UniqueFd fd;
  do {
    fd = platform::io::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  } while (!fd.valid() && errno == EINTR);
  if (!fd.valid()) return platform::fail(pathError("open", path, errno));
  // A directory opens for reading but never gives a byte; say so now rather than run on.
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return platform::fail(pathError("open", path, EISDIR));
  }
  return std::unique_ptr<Stream>(new Reader(std::move(fd), path, format, channels, rate));
}

}  // namespace ostrel::audio
