#include "ostrel/audio/reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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
#include "platform/io/pages.h"
#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"

namespace ostrel::audio {
namespace {

using platform::text::pathError;

// A pipe is drained in reads of this size, the room Linux gives a pipe by default, so that a
// writer who floods it costs one read per pipeful. The buffer holding it takes memory only as
// far as reads fill it, which sound at its pace keeps to its first few pages, and gives it all
// back whenever the pipe is quiet (kLookAgain).
constexpr std::size_t kPipeReadBytes = std::size_t{64} * 1024;
// A pipe's frames go out at most this often, and of what came in between only the newest
// kGatherSamples samples: more than the fastest sound card gives in stereo in that time
// (Pace::kTopRate), so that real sound arrives whole and only a flood is cut short.
constexpr std::chrono::milliseconds kGather{10};
constexpr std::size_t kGatherSamples = std::size_t{4} * Reader::kBlockSamples;
// How often the path of a pipe is looked at while nothing comes through it: for the pipe a
// restarted player makes in the place of the one it removed.
constexpr std::chrono::milliseconds kLookAgain{500};

// What the reading thread works with; all of it stays valid until the thread is joined.
struct Source {
  // The Reader's descriptor, lent to the thread until it is joined. The thread may put a pipe
  // opened anew in its place, which closes the one it replaces; Halt closes what is there.
  platform::io::UniqueFd* fd;
  int wake;
  platform::log::Logger log;
  std::string path;
  Format format;
  std::size_t frameBytes;
  std::size_t blockBytes;
  std::size_t gatherBytes;  // kGatherSamples, in whole frames
  platform::sync::Chan<Block> out;
  // A plain file or a device gives samples as fast as it is read: it is read at its rate, a
  // chunk of frames at a time. A pipe is read as its writer fills it.
  std::optional<Pace> pace;
  std::int64_t chunkFrames;
};

// Opens `path` for reading without waiting for a writer, as a named pipe's open otherwise
// would; invalid, with errno set, when it cannot.
platform::io::UniqueFd openWithoutWaiting(const std::string& path) {
  platform::io::UniqueFd fd;
  do {
    fd = platform::io::UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  } while (!fd.valid() && errno == EINTR);
  return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Waits until `at`, or until the wake descriptor is signalled: false then.
bool sleepUntil(const Source& s, Pace::Clock::time_point at) {
  const auto left = std::max(at - Pace::Clock::now(), Pace::Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
  pollfd wake{s.wake, POLLIN, 0};
  return ::ppoll(&wake, 1, &timeout, nullptr) <= 0 || wake.revents == 0;
}

enum class Waited { input, quiet, stop };

// Waits until the source has something to say (bytes, or the news that its writers left), for
// at most `timeout` milliseconds (-1: no limit): quiet when that passed first, stop when the
// wake descriptor was signalled or the wait failed (logged). Waiting in poll rather than read is
// what lets Halt end the thread while a pipe has nothing to say.
Waited waitForInput(const Source& s, int timeout) {
  for (;;) {
    pollfd ready[2] = {{s.fd->get(), POLLIN, 0}, {s.wake, POLLIN, 0}};
    const int n = ::poll(ready, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      s.log.debug("audio read failed", {{"error", pathError("poll", s.path, errno)}});
      return Waited::stop;
    }
    if (ready[1].revents != 0) return Waited::stop;
    return n == 0 ? Waited::quiet : Waited::input;
  }
}

// Reads what the source has into `into`: the byte count, 0 at its end (or when every writer of
// a pipe has gone), -1 for nothing this time (interrupted, or another reader of the pipe took
// it first), -2 when the read failed (logged).
ssize_t readSome(const Source& s, std::span<std::uint8_t> into) {
  const ssize_t n = ::read(s.fd->get(), into.data(), into.size());
  if (n >= 0) return n;
  if (errno == EINTR || errno == EAGAIN) return -1;
  s.log.debug("audio read failed", {{"error", pathError("read", s.path, errno)}});
  return -2;
}

// Queues the samples of a plain file or a device at their rate, a chunk at a time, until the
// source ends, a read fails, the queue is closed or the wake descriptor is signalled.
void readPaced(Source& s, Pace& pace) {
  std::vector<std::uint8_t> buffer(s.blockBytes);
  std::size_t filled = 0;  // the bytes of a frame that the last read began
  for (;;) {
    const std::int64_t due = pace.due(Pace::Clock::now());
    if (due < s.chunkFrames) {
      if (!sleepUntil(s, pace.when(s.chunkFrames))) return;
      continue;
    }
    const std::size_t room =
        std::min(buffer.size() - filled, static_cast<std::size_t>(due) * s.frameBytes);
    if (waitForInput(s, -1) != Waited::input) return;
    const ssize_t n = readSome(s, std::span(buffer).subspan(filled, room));
    if (n == -1) continue;
    if (n <= 0) return;
    filled += static_cast<std::size_t>(n);
    const std::size_t whole = filled - filled % s.frameBytes;
    if (whole == 0) continue;
    if (!s.out.put(toBlock(std::span(buffer).first(whole), s.format))) return;
    pace.take(static_cast<std::int64_t>(whole / s.frameBytes));
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    filled -= whole;
  }
}

// The pipe at the source's path, opened without waiting for a writer, in the place of the one
// read; false, with the reason in `why`, while the path names no pipe that can be opened.
bool openPipeAgain(Source& s, std::string& why) {
  platform::io::UniqueFd fd = openWithoutWaiting(s.path);
  if (!fd.valid()) {
    why = pathError("open", s.path, errno).message();
    return false;
  }
  struct stat named {};
  if (::fstat(fd.get(), &named) != 0 || !S_ISFIFO(named.st_mode)) {
    why = s.path + " is not a named pipe";
    return false;
  }
  struct stat held {};
  if (::fstat(s.fd->get(), &held) != 0 || !sameFile(named, held)) {
    s.log.debug("audio pipe opened again", {{"path", s.path}});
  }
  *s.fd = std::move(fd);
  return true;
}

// After every writer of the pipe has gone: the path opened again, so that the reader waits
// for the next writer, of this pipe or of one made in its place, rather than take the pipe for
// ended (and rather than see the writers' leaving, which a pipe keeps reporting, again and
// again). While the path names no pipe, looks again every kLookAgain; false once halted.
bool awaitPipe(Source& s) {
  std::string why;
  if (openPipeAgain(s, why)) return true;
  s.log.debug("audio pipe gone, looking for it again", {{"error", why}});
  for (;;) {
    if (!sleepUntil(s, Pace::Clock::now() + kLookAgain)) return false;
    if (openPipeAgain(s, why)) return true;
  }
}

// True when the path names a named pipe other than the one read: the pipe was removed and
// made anew while a writer, now silent, held on to the old one.
bool replaced(const Source& s) {
  struct stat named {};
  struct stat held {};
  return ::stat(s.path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode) &&
         ::fstat(s.fd->get(), &held) == 0 && !sameFile(named, held);
}

// Queues the samples of a pipe as they come, until a read fails, the queue is closed or the
// wake descriptor is signalled. What comes within kGather of the last put waits and goes out
// with what follows, so a writer who floods the pipe costs a few puts a second whatever its
// pace; of what gathers, only the newest frames are kept and converted. A writer may leave and
// another come at any time; the frame a leaving writer began is dropped, so that the next
// one's frames start on a frame.
void readPipe(Source& s) {
  // [0, filled): the whole frames that came since the last put, then the bytes of a frame that
  // the last read began. Making room for a read, and putting, keeps only the newest
  // gatherBytes of those frames.
  platform::io::Pages room = platform::io::Pages::map(s.gatherBytes + kPipeReadBytes);
  if (!room.valid()) {
    s.log.debug("audio read failed", {{"error", pathError("mmap", s.path, errno)}});
    return;
  }
  const std::span<std::uint8_t> buffer = room.bytes();
  std::size_t filled = 0;
  bool written = false;  // whether reads have filled any of the buffer since it was released
  Pace::Clock::time_point lastPut{};
  const auto whole = [&] { return filled - filled % s.frameBytes; };
  // Leaves the newest gatherBytes of the whole frames and the partial frame.
  const auto dropOldest = [&] {
    const std::size_t from = whole() - std::min(whole(), s.gatherBytes);
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(from),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    filled -= from;
  };
  // Puts the frames gathered, oldest first, in blocks; the partial frame stays.
  const auto put = [&] {
    dropOldest();
    const std::size_t frames = whole();
    if (frames == 0) return true;
    for (std::size_t at = 0; at < frames; at += s.blockBytes) {
      const std::size_t size = std::min(s.blockBytes, frames - at);
      if (!s.out.put(toBlock(std::span(buffer).subspan(at, size), s.format))) return false;
    }
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(frames),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    filled -= frames;
    lastPut = Pace::Clock::now();
    return true;
  };
  for (;;) {
    std::chrono::milliseconds timeout = kLookAgain;
    if (whole() > 0) {
      const auto left = lastPut + kGather - Pace::Clock::now();
      if (left <= Pace::Clock::duration::zero()) {
        if (!put()) return;
        continue;
      }
      timeout = std::chrono::ceil<std::chrono::milliseconds>(left);
    }
    const Waited waited = waitForInput(s, static_cast<int>(timeout.count()));
    if (waited == Waited::stop) return;
    if (waited == Waited::quiet) {
      std::string why;
      if (whole() == 0 && replaced(s) && openPipeAgain(s, why)) filled = 0;
      if (filled == 0 && written) {
        room.release();
        written = false;
      }
      continue;
    }
    if (buffer.size() - filled < kPipeReadBytes) dropOldest();
    const ssize_t n = readSome(
        s, std::span(buffer).subspan(filled, std::min(kPipeReadBytes, buffer.size() - filled)));
    if (n == -1) continue;
    if (n < 0) return;
    if (n == 0) {
      // Every writer has gone; the frame the last one began will never be finished.
      if (filled != whole()) {
        s.log.debug("audio writer left in the middle of a frame",
                    {{"dropped", static_cast<std::int64_t>(filled - whole())}});
        filled = whole();
      }
      if (!put() || !awaitPipe(s)) return;
      continue;
    }
    filled += static_cast<std::size_t>(n);
    written = true;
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
  if (halted_) return {};
  halted_ = true;
  stopReading();  // the descriptor is the Reader's alone again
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
  if (halted_) return unavailable("audio source halted");
  if (!convertible(format_) || channels_ < 1 || channels_ > kBlockSamples) {
    return unavailable("can not read " + std::to_string(format_.bytes) + "-byte samples in " +
                       std::to_string(channels_) + " channels");
  }
  wake_ = platform::io::UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!wake_.valid()) return unavailable(pathError("eventfd", path_, errno).message());

  const auto channels = static_cast<std::size_t>(channels_);
  const std::size_t frameBytes = channels * format_.bytes;
  const std::size_t frames = static_cast<std::size_t>(kBlockSamples) / channels;
  Source source{&fd_,
                wake_.get(),
                log_,
                path_,
                format_,
                frameBytes,
                frames * frameBytes,
                kGatherSamples / channels * frameBytes,
                *samples_,
                {},
                0};
  struct stat status {};
  if (::fstat(fd_.get(), &status) == 0 && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
    if (rate_.microHertz() <= 0) return unavailable("can not read a file at " + rate_.text());
    if (rate_ > Pace::kTopRate) {
      // Most likely a slip in the configuration; refusing it would stop a start that works.
      log_.warning("audio rate above any sound card's; the file is read at the top rate",
                   {{"rate", rate_}, {"top", Pace::kTopRate}});
    }
    // A chunk of about 20 ms: fresh enough for a picture drawn 15 times a second.
    const auto chunk = std::min(rate_, Pace::kTopRate).microHertz() /
                       (50 * platform::text::Frequency::kMicroHertzPerHertz);
    source.chunkFrames = std::clamp<std::int64_t>(chunk, 1, static_cast<std::int64_t>(frames));
    source.pace.emplace(rate_, Pace::Clock::now(), static_cast<std::int64_t>(frames));
  }
  try {
    reading_ = std::thread([source = std::move(source)]() mutable {
      ::pthread_setname_np(::pthread_self(), "audio reader");
      if (source.pace) {
        readPaced(source, *source.pace);
      } else {
        readPipe(source);
      }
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
  // A named pipe opened without waiting for its writer: start-up goes on, and the reading
  // waits for the writer instead.
  platform::io::UniqueFd fd = openWithoutWaiting(path);
  if (!fd.valid()) return platform::fail(pathError("open", path, errno));
  struct stat info {};
  const bool known = ::fstat(fd.get(), &info) == 0;
  // A directory opens for reading but never gives a byte; say so now rather than run on.
  if (known && S_ISDIR(info.st_mode)) return platform::fail(pathError("open", path, EISDIR));
  if (!known || !S_ISFIFO(info.st_mode)) {
    // Anything else is read as if opened without the flag: a device waits in its reads.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) static_cast<void>(::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK));
  }
  return std::unique_ptr<Stream>(new Reader(std::move(fd), path, format, channels, rate));
}

}  // namespace ostrel::audio
