// A monochrome OLED panel on an SSD1306 controller. It keeps a copy of the bytes it last sent
// and sends each frame's window of change only, page by page, so an unchanged picture costs
// no bus traffic. What a failed transfer kept from the panel goes out again with the next
// draw. Used from the controller's thread only; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/window.h"
#include "ostrel/hardware/hardware.h"
#include "ostrel/pixel/pixel.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::ssd1306 {

class Display;

// Checks the size (a width that is a multiple of 8 from 8 to 128, then a height that is a
// multiple of 8 from 8 to 64: "invalid width %d", "invalid height %d") and sends the
// initialisation sequence in one command transfer; its error leaves no display.
platform::Result<std::unique_ptr<Display>> newDisplay(std::unique_ptr<Conn> conn,
                                                      const Options& options);

class Display final : public hardware::Display {
 public:
  // The shadow picture's pixel; dark while there is none.
  Color At(int x, int y) const override;
  Rectangle Bounds() const override { return rect_; }
  const platform::raster::ColorModel& ColorModel() const override;
  // A display-sized VerticalLSB drawn whole from (0, 0) goes out as it is, leaving the shadow
  // picture alone; anything else is composited into the shadow picture, which then goes out.
  platform::Status Draw(Rectangle r, const platform::raster::Image& src, Point sp) override;
  // Inverts the panel (a clear bit lights a pixel), whatever the colour; frames are untouched.
  platform::Status Fill(Color c) override;
  // Switches the panel off; the next transfer switches it on again first.
  platform::Status Halt() override;
  // Sends the whole of what the panel was last sent again.
  platform::Status Refresh() override;
  // Writes into the shadow picture only; nothing is sent.
  void Set(int x, int y, Color c) override;
  // (width, height).
  Point Size() const override { return rect_.Max; }
  std::string Type() const override { return "ssd1306"; }

 private:
  friend platform::Result<std::unique_ptr<Display>> newDisplay(std::unique_ptr<Conn> conn,
                                                               const Options& options);
  Display(std::unique_ptr<Conn> conn, const Options& options);

  platform::Status sendCommand(std::span<const std::uint8_t> bytes);
  platform::Status sendData(std::span<const std::uint8_t> bytes);
  std::optional<FrameWindow> calculateSubset(std::span<const std::uint8_t> frame);
  platform::Status drawInternal(std::span<const std::uint8_t> frame);
  // Sends the pages and columns of `window` from buffer_, one positioning command and one data
  // transfer per page, stopping at the first error; what the error kept from the panel is
  // left in unsent_.
  platform::Status sendWindow(const FrameWindow& window);
  pixel::VerticalLSB& shadow();

  std::unique_ptr<Conn> conn_;
  Rectangle rect_;
  std::vector<std::uint8_t> buffer_;        // what the panel was last sent, page × width + column
  std::optional<pixel::VerticalLSB> next_;  // the shadow picture, made on first use
  FrameWindow last_;                        // the window of the last transfer
  // Pages and columns of buffer_ that a failed transfer may have kept from the panel; the
  // next draw sends them whether or not the frame changed them.
  std::optional<FrameWindow> unsent_;
  bool scrolled_ = true;  // the next transfer covers the whole screen
  bool halted_ = false;   // switched off (or not yet woken); the next transfer switches it on first
};

}  // namespace ostrel::hardware::display::ssd1306
