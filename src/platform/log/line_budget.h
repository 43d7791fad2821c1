// How many times a line that may come again and again is written: a loop that meets the same
// fault over and over (a server's junk answer at once after each request, a panel whose
// transfers fail at every frame) writes a few lines a second, not one per pass. At most
// `perSecond` lines are written in a second counted from the first line after the last such
// second; the others are counted, and the next line written carries their number, in the field
// "dropped" by convention, so that nothing goes missing unnoticed. Not thread-safe: one loop's own.
//
//   LineBudget budget;
//   if (const LineBudget::Verdict v = budget.take(LineBudget::Clock::now()); v.log) {
//     warn(line, v.dropped);   // "dropped" written when it is not 0
//   }
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::log {

class LineBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kLinesPerSecond = 3;

  struct Verdict {
    bool log = false;           // whether to write the line
    std::uint64_t dropped = 0;  // lines not written since the last one, when writing
  };

  explicit LineBudget(int perSecond = kLinesPerSecond) : perSecond_(perSecond) {}

  // A line that wants writing at `now`: written, with the count of those dropped before it,
  // which then starts again from 0; or dropped and counted.
  Verdict take(Clock::time_point now);

  // Whether take(now) would write its line: for a line that may as well wait for a later pass.
  bool allows(Clock::time_point now) const;

  // Lines dropped since the last one written.
  std::uint64_t dropped() const { return dropped_; }

 private:
  bool windowOver(Clock::time_point now) const;

  int perSecond_;
  std::optional<Clock::time_point> windowStart_;  // of the second the budget counts in
  int written_ = 0;                               // lines written in that second
  std::uint64_t dropped_ = 0;
};

}  // namespace platform::log
