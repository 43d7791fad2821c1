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
  // The same queue on every call. A block carries the whole frames of one read, at most
  // kBlockSamples samples. A plain file or a device is read at the sample rate, never faster,
  // a chunk of about 20 ms at a time; a pipe as its writer fills it, and when its last writer
  // leaves, the reader waits for the next one. The queue ends at the end of a file, on a read
  // error (logged at debug), at `Halt`, and at once when the format is not convertible, the
  // channel count is not between 1 and kBlockSamples, or a file's rate is not above zero. A
  // trailing partial frame is left out.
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

  platform::io::UniqueFd fd_;  // closed once halted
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

// Opens the file or named pipe at `path` for reading only. A named pipe with no writer holds
// the call until a writer opens it. The error is the system's, naming the path:
// "open <path>: no such file or directory", and "open <path>: is a directory" for a directory.
platform::Result<std::unique_ptr<Stream>> Open(const std::string& path, Format format,
                                               std::int32_t channels,
                                               platform::text::Frequency rate);

}  // namespace ostrel::audio
