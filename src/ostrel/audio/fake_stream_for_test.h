// A stream for the tests whose blocks the test itself puts on the queue, and the wait until a
// tap has had a given number of samples. Thread-safe as its queue is.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "ostrel/audio/stream.h"
#include "ostrel/audio/tap.h"

namespace ostrel::audio::testing {

class FakeStream final : public Stream {
 public:
  FakeStream(std::int32_t channels, std::int64_t hertz) : channels_(channels), hertz_(hertz) {}

  std::int32_t Channels() const override { return channels_; }
  platform::Status Halt() override {
    queue.close();
    return {};
  }
  platform::text::Frequency SampleRate() const override {
    return platform::text::Frequency::hertz(hertz_);
  }
  platform::sync::Chan<Block> Samples() override {
    ++asked;
    return queue;
  }
  std::string Type() const override { return "fake"; }

  // Room 0: a put returns once the tap has the block in hand.
  platform::sync::Chan<Block> queue{0};
  int asked = 0;  // calls of Samples

 private:
  std::int32_t channels_;
  std::int64_t hertz_;
};

// Waits, with a generous deadline, until `tap` has had `count` samples in all; then copies the
// newest into `out` and returns the count it has had.
inline std::uint64_t waitForSamples(const Tap& tap, std::uint64_t count,
                                    std::span<std::int16_t> out = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (tap.latest(out) < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return tap.latest(out);
}

}  // namespace ostrel::audio::testing
