// The clock of a source that is read at its sample rate rather than as fast as it gives, as a
// plain file or a device would be: how many frames are due by a moment, and when a number of
// them will be. A reader that falls behind by more than the backlog skips what it missed
// instead of racing through it, so what it reads stays what would be playing now.
// Not thread-safe: the reading thread owns it.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/text/frequency.h"

namespace ostrel::audio {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;

  // The fastest rate frames come at, the top of what sound cards play: a source configured
  // faster, most likely by a slip of the hand, is read at this rate, so that it costs what real
  // sound would.
  static constexpr platform::text::Frequency kTopRate = platform::text::Frequency::hertz(768'000);

  // Frames come at `rate` (above zero), at most kTopRate, from `start`; no more than `backlog`
  // are ever due.
  Pace(platform::text::Frequency rate, Clock::time_point start, std::int64_t backlog);

  // The frames due by `now` and not yet taken, at most the backlog; what lies beyond it is
  // given up for good.
  std::int64_t due(Clock::time_point now);
  // Marks `frames` of the due frames as read.
  void take(std::int64_t frames) { taken_ += frames; }
  // The moment from which `frames` frames will be due.
  Clock::time_point when(std::int64_t frames) const;

 private:
  double hertz_;
  Clock::time_point start_;
  std::int64_t backlog_;
  std::int64_t taken_ = 0;  // frames read, or given up, since start_
};

}  // namespace ostrel::audio
