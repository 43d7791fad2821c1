// The newest samples of a stream, mixed to mono, for what shows the music as it plays (the
// spectrum screen). A thread of the tap's own takes the stream's blocks as they come, so the
// stream's reader never waits for a picture, and keeps only the latest kCapacity samples: older
// ones are overwritten, never queued. Thread-safe.
//
//   std::shared_ptr<Tap> tap = Tap::Of(stream);     // the stream starts being read
//   std::vector<std::int16_t> window(2048);
//   std::uint64_t heard = tap->latest(window);      // the newest 2048 samples, oldest first
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "ostrel/audio/stream.h"
#include "platform/io/pages.h"
#include "platform/sync/cancellation_token.h"

namespace ostrel::audio {

class Tap {
 public:
  static constexpr std::size_t kCapacity = 16384;

  // The tap of `stream`, one for all who hold it: the first call while nobody holds one makes
  // it and starts the stream's reading. The stream must outlive every holder.
  static std::shared_ptr<Tap> Of(Stream& stream);

  // Ends the tap's thread; the stream goes on.
  ~Tap();
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;

  // Copies the newest out.size() samples (at most kCapacity) into `out`, oldest first, with
  // silence before the first sample while fewer have come. Returns the number of samples that
  // have come in all, so that a caller can tell whether any are new.
  std::uint64_t latest(std::span<std::int16_t> out) const;

  // The samples that came after the first `heard` of them, copied into the start of `out`,
  // oldest first: at most out.size() of them, the newest when more came (and none older than
  // kCapacity). `heard` becomes the number heard in all. Returns the part of `out` filled.
  std::span<std::int16_t> since(std::uint64_t& heard, std::span<std::int16_t> out) const;

  // Whether the samples are kept, as they are from the start. While not, the blocks are still
  // taken as they come, so that the stream's reader never waits, but dropped unmixed: they are
  // not heard. For whoever shows the samples while nobody looks.
  void keep(bool on) { keeping_.store(on, std::memory_order_relaxed); }

 private:
  explicit Tap(Stream& stream);

  // Mixes the frames of `block` to mono and writes them over the oldest samples.
  void push(const Block& block, std::size_t channels);

  const Stream* stream_;
  mutable std::mutex mutex_;
  // kCapacity samples, guarded by mutex_, in pages taken only as sound fills them: none while
  // nothing plays. Only what was written is ever read.
  platform::io::Pages ring_;
  std::span<std::int16_t> samples_;  // the ring's samples (none when it could not be had)
  std::uint64_t written_ = 0;        // guarded by mutex_; samples_[written_ % kCapacity] is next
  std::vector<std::int16_t> mono_;   // the tap thread's own
  std::atomic<bool> keeping_{true};
  platform::sync::CancellationToken stop_;
  std::thread thread_;
};

}  // namespace ostrel::audio
