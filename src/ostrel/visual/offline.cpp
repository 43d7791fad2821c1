#include "ostrel/visual/offline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ostrel/hardware/display/draw.h"
#include "ostrel/pixel/pixel.h"

namespace ostrel::visual {
namespace {

constexpr const char* kWord = "Offline!";
// The pen's start: the left edge, with the baseline a little below the middle of a 64-row panel
// so that the word stays whole on a 32-row panel too.
constexpr int kPenX = 0;
constexpr int kBaseline = 32;

}  // namespace

Offline::Offline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
                 hardware::Display* /*color*/)
    : since_(std::move(since)), l_(&left), r_(&right) {}

platform::Status Offline::Render(pixel::Point shift) {
  const pixel::Rectangle bounds = l_->Bounds();
  const auto draw = [&](pixel::Point by) {
    picture_ = pixel::NewVerticalLSB(bounds);
    hardware::display::DrawText(*picture_, kPenX + by.X, kBaseline + by.Y, kWord);
    if (by == pixel::Point{0, 0}) wordInk_ = pixel::InkBounds(*picture_);
    // The word cut out of a lit panel: it reads from across the room.
    std::ranges::transform(picture_->Pix, picture_->Pix.begin(),
                           [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
    at_ = by;
    shown_ = false;
  };
  if (!picture_ || picture_->Rect != bounds) draw({0, 0});
  if (const pixel::Point by = pixel::KeepInside(shift, wordInk_, bounds); by != at_) draw(by);
  if (shown_ || !picture_) return {};
  const pixel::VerticalLSB& bitmap = *picture_;
  // One picture for both panels: sized by the left one, the right one clips it to itself.
  if (platform::Status drawn = l_->Draw(bitmap.Rect, bitmap, {0, 0}); !drawn) return drawn;
  if (platform::Status drawn = r_->Draw(bitmap.Rect, bitmap, {0, 0}); !drawn) return drawn;
  shown_ = true;
  return {};
}

Offline NewOffline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
                   hardware::Display* color) {
  return Offline(std::move(since), left, right, color);
}

}  // namespace ostrel::visual
