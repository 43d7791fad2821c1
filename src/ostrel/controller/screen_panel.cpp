#include "ostrel/controller/screen_panel.h"

#include <utility>

namespace ostrel::controller {

ScreenPanel::ScreenPanel(hardware::Display& display, std::unique_ptr<visual::Screen> screen)
    : display_(&display),
      screen_(std::move(screen)),
      picture_(pixel::NewVerticalLSB(display.Bounds())) {}

platform::Status ScreenPanel::Show(Clock::time_point now) {
  screen_->Render(picture_, now);
  // After another picture, the changes are all over the panel: one window takes them.
  platform::Status drawn =
      known_ ? display_->DrawChanges(picture_) : display_->Draw(picture_.Rect, picture_, {0, 0});
  known_ = drawn.has_value();
  return drawn;
}

}  // namespace ostrel::controller
