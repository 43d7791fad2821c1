// The offline screen: the word "Offline!" on both panels while the music player is not
// connected. It borrows the displays it draws on. Used from the controller's thread only.
#pragma once

#include "ostrel/hardware/hardware.h"
#include "platform/error/error.h"
#include "platform/text/time.h"

namespace ostrel::visual {

class Offline {
 public:
  // The displays must outlive the screen. `color` may be null; it is not drawn, as no colour
  // picture exists for this screen yet.
  Offline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
          hardware::Display* color);

  // Draws the word into a fresh bitmap the size of the left display, then hands that same
  // bitmap to the left and to the right display. The left display's error is returned at once,
  // without drawing the right one.
  platform::Status Render();

  // When the screen was made.
  const platform::text::Time& since() const { return since_; }

 private:
  platform::text::Time since_;
  hardware::Display* l_;
  hardware::Display* r_;
};

Offline NewOffline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
                   hardware::Display* color);

}  // namespace ostrel::visual
