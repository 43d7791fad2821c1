#include "ostrel/player/mpd/idle_pace.h"

#include <algorithm>

namespace ostrel::player::mpd {

IdlePace::Verdict IdlePace::unexpected(Clock::time_point now) {
  Verdict verdict{pause_};
  pause_ = std::min(pause_ * 2, kLongestPause);
  const platform::log::LineBudget::Verdict line = lines_.take(now);
  verdict.log = line.log;
  verdict.dropped = line.dropped;
  return verdict;
}

}  // namespace ostrel::player::mpd
