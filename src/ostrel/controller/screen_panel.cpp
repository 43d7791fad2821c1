#include "ostrel/controller/screen_panel.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ostrel::controller {

ScreenPanel::ScreenPanel(hardware::Display& display, std::unique_ptr<visual::Screen> screen)
    : display_(&display),
      screen_(std::move(screen)),
      picture_(pixel::NewVerticalLSB(display.Bounds())) {}

platform::Status ScreenPanel::Show(Clock::time_point now, pixel::Point shift) {
  screen_->Render(picture_, now);
  const pixel::VerticalLSB* frame = &picture_;
  if (shift != pixel::Point{0, 0} && screen_->Still()) {
    const pixel::Point by = pixel::KeepInside(shift, pixel::InkBounds(picture_), picture_.Rect);
    if (by != pixel::Point{0, 0}) {
      if (!shifted_) shifted_ = pixel::NewVerticalLSB(picture_.Rect);
      std::ranges::fill(shifted_->Pix, std::uint8_t{0});
      pixel::Draw(*shifted_, picture_.Rect.Add(by), picture_, picture_.Rect.Min);
      frame = &*shifted_;
    }
  }
  // After another picture, the changes are all over the panel: one window takes them.
  platform::Status drawn =
      known_ ? display_->DrawChanges(*frame) : display_->Draw(frame->Rect, *frame, {0, 0});
  known_ = drawn.has_value();
  return drawn;
}

}  // namespace ostrel::controller
