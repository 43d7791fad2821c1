// A screen drawn on one panel while the player is connected (track, clock, spectrum). The
// controller owns one per configured panel and calls it from its own thread only.
#pragma once

#include <chrono>

#include "ostrel/pixel/pixel.h"
#include "ostrel/player/player.h"

namespace ostrel::visual {

class Screen {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Screen() = default;

  // The player's latest status, taken from the event queue at `at`.
  virtual void Update(const player::Status& status, Clock::time_point at) = 0;

  // Draws the picture for the frame at `now` into `frame`, a bitmap the size of the panel, in
  // the sense a viewer sees: a set bit is a lit pixel. Every pixel is written, so the caller
  // may reuse the bitmap from frame to frame.
  virtual void Render(pixel::VerticalLSB& frame, Clock::time_point now) = 0;

  // The panel stops showing the screen until the next Render (the player went away): a screen
  // may let go of work that only a shown picture needs.
  virtual void Hide() {}

  // Whether the picture stands still, so that it may wear the same pixels for hours (a clock,
  // a paused track), rather than move by itself (a sliding title, a spectrum).
  virtual bool Still() const { return false; }

  // The knob has just set the volume to `percent` (0 to 100) at `at`: a screen that shows the
  // volume does so for a while.
  virtual void ShowVolume(int percent, Clock::time_point at) {
    (void)percent;
    (void)at;
  }
};

}  // namespace ostrel::visual
