// The blank screen: an unlit panel while the player is connected. Used from the controller's
// thread only.
#pragma once

#include "ostrel/visual/screen.h"

namespace ostrel::visual {

class Blank final : public Screen {
 public:
  void Update(const player::Status& status, Clock::time_point at) override;
  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override;
  bool Still() const override { return true; }
};

}  // namespace ostrel::visual
