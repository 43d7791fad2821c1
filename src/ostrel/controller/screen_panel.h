// A panel that shows a screen while the player is connected: the screen renders its frame and
// the panel hands it to the display, which sends each run of changed pages on its own, so that
// a title sliding at the top with the time ticking at the bottom does not resend every page
// between them. Used from the controller's thread only.
#pragma once

#include <memory>
#include <optional>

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

  // Draws the screen's picture for the frame at `now` and sends what changed. The display's
  // error is returned; what it failed to send goes with the next frame.
  // A still picture (Screen::Still) goes `shift` pixels from where the screen drew it, held
  // back where its lit pixels would leave the glass.
  platform::Status Show(Clock::time_point now, pixel::Point shift = {0, 0});

  // Something else has been drawn on the panel since (the offline picture): the next Show hands
  // over the frame to be sent in one window around all it changes.
  void Forget() { known_ = false; }

  // The panel shows something else until the next Show (the offline picture).
  void Hide() { screen_->Hide(); }

 private:
  hardware::Display* display_;
  std::unique_ptr<visual::Screen> screen_;
  pixel::VerticalLSB picture_;  // as the screen drew it
  // The picture moved by a shift: made at the first shift, so that a panel that never moves
  // keeps only the one bitmap.
  std::optional<pixel::VerticalLSB> shifted_;
  bool known_ = false;  // whether the panel last showed this screen's frame
};

}  // namespace ostrel::controller
