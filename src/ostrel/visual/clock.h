// The clock screen: the local time in hours and minutes in the large digits, scaled as far as
// the panel allows, with the date beneath when there is room. The picture changes once a
// minute; in between it is drawn from a copy, and the panel's driver finds nothing to send.
// Used from the controller's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ostrel/visual/screen.h"
#include "platform/text/time.h"

namespace ostrel::visual {

// Reads the wall clock with its zone; tests give a fixed time.
using WallClock = std::function<platform::text::Time()>;

class ClockScreen final : public Screen {
 public:
  // `bounds` are the panel's; `wall` is read at every frame.
  ClockScreen(pixel::Rectangle bounds, WallClock wall);

  void Update(const player::Status& status, Clock::time_point at) override;
  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override;
  bool Still() const override { return true; }

 private:
  void draw(std::int64_t localMinute);

  WallClock wall_;
  pixel::VerticalLSB picture_;
  std::optional<std::int64_t> drawnMinute_;  // the local minute the picture shows
};

}  // namespace ostrel::visual
