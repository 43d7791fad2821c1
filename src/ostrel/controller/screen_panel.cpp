#include "ostrel/controller/screen_panel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ostrel::controller {

ScreenPanel::ScreenPanel(hardware::Display& display, std::unique_ptr<visual::Screen> screen)
    : display_(&display),
      screen_(std::move(screen)),
      picture_(pixel::NewVerticalLSB(display.Bounds())),
      frame_(pixel::NewVerticalLSB(display.Bounds())),
      shown_(pixel::NewVerticalLSB(display.Bounds())) {}

platform::Status ScreenPanel::Show(Clock::time_point now) {
  screen_->Render(picture_, now);
  std::transform(picture_.Pix.begin(), picture_.Pix.end(), frame_.Pix.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  if (!known_) {
    shown_.Pix = frame_.Pix;
    platform::Status drawn = display_->Draw(frame_.Rect, frame_, {0, 0});
    known_ = drawn.has_value();
    return drawn;
  }

  const auto stride = static_cast<std::size_t>(frame_.Stride);
  const std::size_t pages = stride == 0 ? 0 : frame_.Pix.size() / stride;
  const auto changed = [&](std::size_t page) {
    const auto at = static_cast<std::ptrdiff_t>(page * stride);
    return !std::equal(frame_.Pix.begin() + at,
                       frame_.Pix.begin() + at + static_cast<std::ptrdiff_t>(stride),
                       shown_.Pix.begin() + at);
  };
  // Each run of changed pages goes over on its own: the picture handed over grows by one run at
  // a time, so each draw finds only that run changed.
  for (std::size_t page = 0; page < pages;) {
    if (!changed(page)) {
      ++page;
      continue;
    }
    std::size_t end = page + 1;
    while (end < pages && changed(end)) ++end;
    const auto from = static_cast<std::ptrdiff_t>(page * stride);
    const auto to = static_cast<std::ptrdiff_t>(end * stride);
    std::copy(frame_.Pix.begin() + from, frame_.Pix.begin() + to, shown_.Pix.begin() + from);
    if (platform::Status drawn = display_->Draw(shown_.Rect, shown_, {0, 0}); !drawn) {
      known_ = false;
      return drawn;
    }
    page = end;
  }
  return {};
}

}  // namespace ostrel::controller
