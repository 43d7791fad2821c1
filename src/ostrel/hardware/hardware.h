// What a display is to the rest of the daemon — a drawable picture that can send itself to a
// device — and the lookup of GPIO pins by the names users write in the configuration.
// Displays are driven from the controller's thread only; they take no locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel/pixel/pixel.h"
#include "platform/error/error.h"
#include "platform/host/host.h"
#include "platform/raster/raster.h"

namespace ostrel::hardware {

using platform::raster::Color;
using platform::raster::Point;
using platform::raster::Rectangle;

class Display : public platform::raster::DrawableImage {
 public:
  // Pictures are in the viewer's sense: a lit colour (a set bit) is a lit pixel, whatever the
  // device makes of it.

  // Draws src (its point sp landing on r.Min) into r and sends the change to the device.
  virtual platform::Status Draw(Rectangle r, const platform::raster::Image& src, Point sp) = 0;
  // Hands over a frame of the display's size whose changes may lie far apart, as a screen's
  // do (a title sliding at the top, the time ticking at the bottom): each run of changed parts
  // goes to the device on its own, rather than all that lies between them.
  virtual platform::Status DrawChanges(const pixel::VerticalLSB& frame) = 0;
  // The whole-screen operation, called once right after the display is made; what it does to
  // the device is the driver's, and the pictures keep their sense.
  virtual platform::Status Fill(Color c) = 0;
  // Switches the device off: at teardown, or to rest it. The next transfer switches it on.
  virtual platform::Status Halt() = 0;
  // Switches the device on and sends it the whole picture again.
  virtual platform::Status SwitchOn() = 0;
  // The device's brightness from 0 (dimmest) to 255; a device switched off stays off.
  virtual platform::Status SetContrast(std::uint8_t level) = 0;
  // The brightness the device was set up with: the configured one, or the device's own.
  virtual std::uint8_t StartContrast() const = 0;
  virtual platform::Status Refresh() = 0;
  virtual Point Size() const = 0;
  // The driver's registered name.
  virtual std::string Type() const = 0;
};

// "invalid pin %q" without a role, "invalid %s pin %q" with one (e.g. "reset").
struct PinNotFound {
  std::string Alias;
  std::string Name;
  std::string Error() const;
};
platform::Error pinNotFoundError(PinNotFound p);  // carries the record as its detail

// The pin registered under exactly `name`, or a PinNotFound error with no role.
platform::Result<platform::host::Pin*> LookupPin(std::string_view name);

}  // namespace ostrel::hardware
