#include "ostrel/audio/pace.h"

#include <algorithm>
#include <cmath>

namespace ostrel::audio {

Pace::Pace(platform::text::Frequency rate, Clock::time_point start, std::int64_t backlog)
    : hertz_(static_cast<double>(std::min(rate, kTopRate).microHertz()) /
             static_cast<double>(platform::text::Frequency::kMicroHertzPerHertz)),
      start_(start),
      backlog_(backlog) {}

std::int64_t Pace::due(Clock::time_point now) {
  const std::chrono::duration<double> since = now - start_;
  const auto total = static_cast<std::int64_t>(std::floor(since.count() * hertz_));
  if (total - taken_ > backlog_) taken_ = total - backlog_;
  return total > taken_ ? total - taken_ : 0;
}

Pace::Clock::time_point Pace::when(std::int64_t frames) const {
  const std::chrono::duration<double> at(static_cast<double>(taken_ + frames) / hertz_);
  return start_ + std::chrono::ceil<Clock::duration>(at);
}

}  // namespace ostrel::audio
