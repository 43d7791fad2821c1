// What the daemon knows of an audio source: the `Stream` interface each source type implements,
// the sample size `Format` and the `Block` its samples come in. Implementations say in their
// comments which operations are thread-safe; the queue of samples may be read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/sync/chan.h"
#include "platform/text/frequency.h"

namespace ostrel::audio {

// Interleaved signed 16-bit samples, whole frames (one sample per channel) in channel order.
using Block = std::vector<std::int16_t>;

// The size of one sample of the source in bytes: 1 for 8-bit, 2 for 16-bit, 4 for 32-bit.
struct Format {
  std::uint32_t bytes = 0;

  std::int64_t BytesPerSample() const { return bytes; }
  friend bool operator==(const Format&, const Format&) = default;
};

// A source of raw PCM samples, held open from start-up to teardown.
class Stream {
 public:
  virtual ~Stream() = default;

  // The number of interleaved channels.
  virtual std::int32_t Channels() const = 0;
  // Stops the source and releases what it holds; the first call's error, none after that.
  virtual platform::Status Halt() = 0;
  // Samples per second of one channel.
  virtual platform::text::Frequency SampleRate() const = 0;
  // The source's samples, block by block; the queue ends with the source. The caller only
  // takes from it.
  virtual platform::sync::Chan<Block> Samples() = 0;
  // The source's kind.
  virtual std::string Type() const = 0;
};

}  // namespace ostrel::audio
