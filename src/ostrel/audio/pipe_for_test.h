// For the tests of sources that read named pipes: a writer of a pipe as a player holds one, the
// bytes of 16-bit samples as it writes them, and taking samples with a deadline, so that a
// reader that broke fails its test rather than hang it. Single-threaded.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/audio/stream.h"
#include "platform/sync/chan.h"

namespace ostrel::audio::testing {

// What a test waits for at most before it counts a reader as broken.
constexpr std::chrono::seconds kPipeDeadline{20};

// The next block, or none once the deadline has passed (or the queue has ended).
inline std::optional<Block> takeWithin(const platform::sync::Chan<Block>& samples) {
  const auto deadline = std::chrono::steady_clock::now() + kPipeDeadline;
  for (;;) {
    if (std::optional<Block> block = samples.tryTake()) return block;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The samples of the blocks that come until there are `count` of them, or the deadline passes.
inline Block takeSamples(const platform::sync::Chan<Block>& samples, std::size_t count) {
  Block all;
  while (all.size() < count) {
    std::optional<Block> block = takeWithin(samples);
    if (!block) break;
    all.insert(all.end(), block->begin(), block->end());
  }
  return all;
}

// 16-bit samples as the raw little-endian bytes a writer sends.
inline std::vector<std::uint8_t> bytesOf(const Block& samples) {
  std::vector<std::uint8_t> bytes;
  for (const std::int16_t sample : samples) {
    bytes.push_back(static_cast<std::uint8_t>(sample));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
  }
  return bytes;
}

inline bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// A writer of the named pipe at `fifo` once a reader has it open (also one still waiting in its
// open, which the writer lets go), or -1 when no reader came before the deadline. Its writes
// wait for room.
inline int writerOf(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + kPipeDeadline;
  for (;;) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ostrel::audio::testing
