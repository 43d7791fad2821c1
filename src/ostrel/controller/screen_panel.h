// A panel that shows a screen while the player is connected. The screen draws in the sense a
// viewer sees (a set bit is lit); the panels stay in the inverse display the controller's fill
// put them in, where a clear bit is lit, so the picture is inverted on its way to the panel.
// Only what changed is handed over, one run of changed pages at a time: the driver sends a
// single window around all the changes of a frame, and a title sliding at the top with the
// time ticking at the bottom would otherwise resend every page between them. Used from the
// controller's thread only.
#pragma once

#include <memory>

#include "ostrel/hardware/hardware.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/screen.h"
#include "platform/error/error.h"

namespace ostrel::controller {

class ScreenPanel {
 public:
  using Clock = visual::Screen::Clock;

  // The display must outlive the panel.
  ScreenPanel(hardware::Display& display, std::unique_ptr<visual::Screen> screen);

  void Update(const player::Status& status, Clock::time_point at) { screen_->Update(status, at); }
  void ShowVolume(int percent, Clock::time_point at) { screen_->ShowVolume(percent, at); }

  // Draws the screen's picture for the frame at `now` and sends what changed. The first error
  // of the display is returned, and the next frame is handed over whole, so that the display
  // gets another chance at whatever it failed to send.
  platform::Status Show(Clock::time_point now);

  // Something else has been drawn on the panel since (the offline picture): the next Show hands
  // over the whole frame at once.
  void Forget() { known_ = false; }

  // The panel shows something else until the next Show (the offline picture).
  void Hide() { screen_->Hide(); }

 private:
  hardware::Display* display_;
  std::unique_ptr<visual::Screen> screen_;
  pixel::VerticalLSB picture_;  // as the screen drew it
  pixel::VerticalLSB frame_;    // the same for the panel, inverted
  pixel::VerticalLSB shown_;    // what the panel was last handed
  bool known_ = false;          // whether shown_ is what the panel holds
};

}  // namespace ostrel::controller
