// The offline screen: the word "Offline!", dark on a lit panel, on both panels while the music
// player is not connected. It borrows the displays it draws on. Used from the controller's thread
// only.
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
  // drawn anew only when the left display's bounds change. Once both displays took the
  // picture, later calls hand it over again only after Forget or a change of the bounds: the
  // displays would find it unchanged and send nothing, and comparing it costs a small board
  // more than all else it does while the player is away. The left display's error is returned
  // at once, without drawing the right one; a failed call leaves the next one to hand the
  // picture to both again.
  // With `shift`, the word stands that many pixels from its place, held back where it would
  // leave the glass; a new place draws the picture anew.
  platform::Status Render(pixel::Point shift = {0, 0});

  // Something else drew on the displays: the next Render hands the picture over again.
  void Forget() { shown_ = false; }

  // When the screen was made.
  const platform::text::Time& since() const { return since_; }

 private:
  platform::text::Time since_;
  hardware::Display* l_;
  hardware::Display* r_;
  std::optional<pixel::VerticalLSB> picture_;  // the word, made by the first Render
  pixel::Point at_{0, 0};                      // how far the word in picture_ stands shifted
  pixel::Rectangle wordInk_;                   // the word's pixels unshifted
  bool shown_ = false;  // both displays took picture_ and nothing else drew on them since
};

Offline NewOffline(platform::text::Time since, hardware::Display& left, hardware::Display& right,
                   hardware::Display* color);

}  // namespace ostrel::visual
