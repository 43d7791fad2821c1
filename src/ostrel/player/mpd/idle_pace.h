// How the idle loop meets a server that answers "idle" with something unexpected, at once and
// over and over: a pause before the next "idle" that grows with each such answer (10 ms,
// doubling, at most a second), and a budget of warning lines (platform::log::LineBudget: three
// a second; the others are counted, and the next line written says how many were dropped). Not
// thread-safe: one idle loop's own.
//
//   IdlePace pace;
//   const IdlePace::Verdict v = pace.unexpected(IdlePace::Clock::now());
//   if (v.log) warn(line, v.dropped);
//   wait(v.pause);
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/log/line_budget.h"

namespace ostrel::player::mpd {

class IdlePace {
 public:
  using Clock = platform::log::LineBudget::Clock;

  static constexpr std::chrono::milliseconds kFirstPause{10};
  static constexpr std::chrono::milliseconds kLongestPause{1000};

  struct Verdict {
    std::chrono::milliseconds pause;  // before entering idle mode again
    bool log = false;                 // whether to write the warning line
    std::uint64_t dropped = 0;        // lines not written since the last one, when logging
  };

  // An unexpected answer at `now`.
  Verdict unexpected(Clock::time_point now);

  // A response of change notices that ended well: the next unexpected answer starts again
  // from the shortest pause. The line budget is unchanged.
  void recovered() { pause_ = kFirstPause; }

  // Lines dropped since the last one written.
  std::uint64_t dropped() const { return lines_.dropped(); }

 private:
  std::chrono::milliseconds pause_ = kFirstPause;
  platform::log::LineBudget lines_;
};

}  // namespace ostrel::player::mpd
