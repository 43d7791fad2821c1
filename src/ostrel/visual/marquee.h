// How a line wider than its panel moves: it stands at its start for a while, slides left a
// pixel at a time until its end shows, stands there for a while, then starts again from the
// start. A pure function of the time since the line appeared; thread-safe.
#pragma once

#include <chrono>

namespace ostrel::visual {

struct Marquee {
  // How long the line stands still at each end.
  static constexpr std::chrono::seconds kPause{2};
  // The speed of the slide: one pixel a frame at the default fifteen frames a second.
  static constexpr int kPixelsPerSecond = 15;

  struct Position {
    int offset = 0;       // pixels of the line scrolled out on the left
    bool resting = true;  // standing still at one end
  };

  // Where a line stands `since` after it appeared, when `travel` pixels separate its start from
  // the position that shows its end (0: it fits and never moves).
  static Position at(int travel, std::chrono::nanoseconds since);
};

}  // namespace ostrel::visual
