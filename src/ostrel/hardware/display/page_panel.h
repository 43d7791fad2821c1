// The driver core of page-organised monochrome OLED panels (SSD1306, SH1106, SSD1309): a
// panel's memory holds pages of eight rows, one byte a column, bit 0 at the top, the layout of
// a VerticalLSB. The core keeps what the panel holds and sends only what changed, resends what
// a failed transfer kept from the panel, owns the polarity (pictures arrive in the viewer's
// sense, a set bit lit, whatever the panel's display mode), switches the panel off and on and
// sets its contrast. The chip (panel_chip.h) adds its start-up bytes and its addressing.
//
//   auto panel = OpenPagePanel(std::move(conn), std::move(chip), options);  // start-up sent
//   (*panel)->Draw(bitmap.Rect, bitmap, {0, 0});   // the window around every change
//   (*panel)->DrawChanges(frame);                   // each run of changed pages on its own
//
// Used from the controller's thread only; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/panel_chip.h"
#include "ostrel/hardware/display/window.h"
#include "ostrel/hardware/hardware.h"
#include "ostrel/pixel/pixel.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display {

class PagePanel;

// A panel of options.W × options.H (checked by the chip's maker) on `conn`: the chip's
// start-up bytes go out in one command transfer, whose error leaves no panel.
platform::Result<std::unique_ptr<PagePanel>> OpenPagePanel(std::unique_ptr<Conn> conn,
                                                           std::unique_ptr<PanelChip> chip,
                                                           const Options& options);

class PagePanel final : public hardware::Display {
 public:
  // The shadow picture's pixel; dark while there is none.
  Color At(int x, int y) const override;
  Rectangle Bounds() const override { return rect_; }
  const platform::raster::ColorModel& ColorModel() const override;
  // A display-sized VerticalLSB drawn whole from (0, 0) goes out as it is, leaving the shadow
  // picture alone; anything else is composited into the shadow picture, which then goes out.
  // Either way one window of pages and columns around every change is sent, together with
  // whatever is owed.
  platform::Status Draw(Rectangle r, const platform::raster::Image& src, Point sp) override;
  // A display-sized frame: each run of changed pages goes out with the columns that changed in
  // it. While something is owed, or before the first picture, it goes as Draw sends it.
  platform::Status DrawChanges(const pixel::VerticalLSB& frame) override;
  // Switches the panel to inverse display, whatever the colour; from then on the core sends
  // the pictures inverted, so that they look as before, and a picture held in the other
  // polarity goes out again whole.
  platform::Status Fill(Color c) override;
  // Switches the panel off; the next transfer switches it on again first.
  platform::Status Halt() override;
  // Switches the panel on, in the transfer that starts the whole picture's resending.
  platform::Status SwitchOn() override;
  // One command transfer; it does not switch a panel on that is off.
  platform::Status SetContrast(std::uint8_t level) override;
  std::uint8_t StartContrast() const override { return chip_->Contrast(); }
  // Sends the whole of what the panel holds again.
  platform::Status Refresh() override;
  // Writes into the shadow picture only; nothing is sent.
  void Set(int x, int y, Color c) override;
  // (width, height).
  Point Size() const override { return rect_.Max; }
  std::string Type() const override { return chip_->Type(); }

 private:
  friend platform::Result<std::unique_ptr<PagePanel>> OpenPagePanel(std::unique_ptr<Conn> conn,
                                                                    std::unique_ptr<PanelChip> chip,
                                                                    const Options& options);
  PagePanel(std::unique_ptr<Conn> conn, std::unique_ptr<PanelChip> chip, const Options& options);

  int pages() const { return rect_.Max.Y / 8; }
  FrameWindow wholeScreen() const { return {0, pages(), 0, rect_.Max.X}; }
  platform::Status sendCommand(std::span<const std::uint8_t> bytes);
  // The bytes of held_ in the panel's polarity, one transfer.
  platform::Status sendData(std::span<const std::uint8_t> bytes);
  // The window around every change of `frame` and whatever is owed; the frame becomes held_.
  platform::Status drawWindow(std::span<const std::uint8_t> frame);
  // Sends the pages and columns of `window` from held_, one address command and one data
  // transfer per page, stopping at the first error; what the error kept from the panel is
  // left owed.
  platform::Status sendWindow(const FrameWindow& window);
  pixel::VerticalLSB& shadow();

  std::unique_ptr<Conn> conn_;
  std::unique_ptr<PanelChip> chip_;
  Rectangle rect_;
  // What the panel holds, in the pictures' sense (a set bit lit), page × width + column.
  std::vector<std::uint8_t> held_;
  std::vector<std::uint8_t> inverted_;      // one page of held_ on its way to an inverse panel
  std::optional<pixel::VerticalLSB> next_;  // the shadow picture, made on first use
  // Pages and columns of held_ that a failed transfer may have kept from the panel; the next
  // draw sends them whether or not the frame changed them.
  std::optional<FrameWindow> owed_;
  bool whole_ = true;     // the next draw covers the whole screen, whatever changed
  bool halted_ = false;   // switched off; the next transfer switches it on first
  bool inverse_ = false;  // in inverse display: a clear memory bit lights a pixel
};

}  // namespace ostrel::hardware::display
