// The offline screen: the word "Offline!" on both panels while the music player is not
// connected. It borrows the displays it draws on. Used from the controller's thread only.
#pragma once

#include <optional>

#include "ostrel/hardware/hardware.h"
#include "ostrel/pixel/pixel.h"
#include "platform/error/error.h"
#include "platform/text/time.h"

namespace ostrel::visual {

class Offline {
 public:
  // The displays must outlive the screen. `color` may be null; it is not drawn, as no colour
  // picture exists for this screen yet.
  Offline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
          hardware::Display* color);

  // Hands the picture of the word, a bitmap the size of the left display, to the left and to
  // the right display. The word is drawn once and the picture kept for the frames after,
  // drawn anew only when the left display's bounds change; the displays find an unchanged
  // picture and send nothing. The left display's error is returned at once, without drawing
  // the right one.
  platform::Status Render();

  // When the screen was made.
  const platform::text::Time& since() const { return since_; }

 private:
  platform::text::Time since_;
  hardware::Display* l_;
  hardware::Display* r_;
  std::optional<pixel::VerticalLSB> picture_;  // the word, made by the first Render
};

Offline NewOffline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
                   hardware::Display* color);

}  // namespace ostrel::visual
