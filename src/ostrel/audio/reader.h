// The audio source of a plain file or named pipe holding raw little-endian PCM, and `Open`,
// which makes one. Not thread-safe: its owner calls it from one thread; the queue of samples
// it hands out may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ostrel/audio/stream.h"
#include "platform/error/error.h"
#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/sync/chan.h"
#include "platform/text/frequency.h"

namespace ostrel::audio {

// Holds the source open from `Open` to `Halt`. Samples are read on a thread of the reader's own,
// started by the first call of `Samples`, so a source nobody listens to is never read.
class Reader final : public Stream {
 public:
  // Blocks waiting in the queue before the reading thread waits for the taker.
  static constexpr std::size_t kQueueRoom = 4;
  // A block holds at most as many whole frames as fit in this many samples (at least one).
  static constexpr std::int32_t kBlockSamples = 4096;

  ~Reader() override;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::int32_t Channels() const override { return channels_; }
  // Ends the reading thread, closes the queue (its taker drains it, then sees the end) and
  // closes the source: the close's error ("close <path>: <reason>") the first time, then none.
  platform::Status Halt() override;
  platform::text::Frequency SampleRate() const override { return rate_; }
  // The same queue on every call. A block carries whole frames, at most kBlockSamples
  // samples, in order. A plain file or a device is read at the sample rate, never faster, and
  // never faster than Pace::kTopRate (a warning says so once), a chunk of about 20 ms at a
  // time, each chunk a block. A pipe is read as its writer fills it, in reads of up to 64 KiB,
  // and what came goes out at once, or 10 ms after the last put when it comes sooner: then
  // only the newest 4 * kBlockSamples samples of what came meanwhile, in blocks, oldest first,
  // which is more than any real sound brings in that time. When the pipe's last writer leaves,
  // the frame it began is dropped and the path is opened again, so that the reader waits for
  // the next writer, of the same pipe or of one made in its place (as a player removes its pipe
  // and makes a new one when it starts again). While the path names no pipe, or the pipe says
  // nothing, the path is looked at twice a second. The queue ends at the end of a file, on a
  // read error (logged at debug), at `Halt`, and at once when the format is not convertible,
  // the channel count is not between 1 and kBlockSamples, or a file's rate is not above zero.
  // A file's trailing partial frame is left out.
  platform::sync::Chan<Block> Samples() override;
  std::string Type() const override { return "file"; }

 private:
  friend platform::Result<std::unique_ptr<Stream>> Open(const std::string& path, Format format,
                                                        std::int32_t channels,
                                                        platform::text::Frequency rate);

  Reader(platform::io::UniqueFd fd, std::string path, Format format, std::int32_t channels,
         platform::text::Frequency rate);

  // Starts the reading thread for `samples_`, or closes it when it cannot be fed.
  void startReading();
  // Ends the reading thread and closes the queue; the source stays open.
  void stopReading();

  // Closed once halted. From the start of the reading thread until it is joined, the thread
  // alone uses it, and may put in its place the pipe opened again, closing the one it held.
  platform::io::UniqueFd fd_;
  bool halted_ = false;
  std::string path_;
  Format format_;
  std::int32_t channels_;
  platform::text::Frequency rate_;
  std::optional<platform::sync::Chan<Block>> samples_;  // made by the first Samples()
  // An eventfd that tells the reading thread to stop waiting for input.
  platform::io::UniqueFd wake_;
  platform::log::Logger log_;
  std::thread reading_;
};

// Opens the file or named pipe at `path` for reading only, without waiting for a writer of a
// named pipe: the reading waits for it instead. The error is the system's, naming the path:
// "open <path>: no such file or directory", and "open <path>: is a directory" for a directory.
platform::Result<std::unique_ptr<Stream>> Open(const std::string& path, Format format,
                                               std::int32_t channels,
                                               platform::text::Frequency rate);

}  // namespace ostrel::audio
