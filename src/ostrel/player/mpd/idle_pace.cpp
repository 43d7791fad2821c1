#include "ostrel/player/mpd/idle_pace.h"

#include <algorithm>

namespace ostrel::player::mpd {

IdlePace::Verdict IdlePace::unexpected(Clock::time_point now) {
  Verdict verdict{pause_};
  pause_ = std::min(pause_ * 2, kLongestPause);

  if (!windowStart_ || now - *windowStart_ >= std::chrono::seconds(1)) {
    windowStart_ = now;
    written_ = 0;
  }
  if (written_ < kLinesPerSecond) {
    ++written_;
    verdict.log = true;
    verdict.dropped = dropped_;
    dropped_ = 0;
  } else {
    ++dropped_;
  }
  return verdict;
}

}  // namespace ostrel::player::mpd
