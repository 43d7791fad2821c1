// What a person sees on the glass a panel chip drives: the panel's memory passed through the
// chip's scan (multiplex ratio, start line, display offset, COM scan direction, COM pin layout,
// segment re-map) onto the rows and columns of a module wired as typical modules are.
//
//   Picture p = visiblePicture(panel);     // p.width × p.height, p.lit(x, y)
//
// The glass has as many rows as the host's multiplex ratio; an SSD1306's has as many columns
// as the host's column range, an SSD1309's and an SH1106's 128 (an SH1106's from the module's
// glass column on, the rest of its memory unseen). Its wiring is that of common modules, on which
// A1 (segment re-map) and C8 (COM scan from N−1 down) show the memory upright: the top row is the
// last COM line of the scan, the left column is SEG127. Modules of every size are wired for the
// alternative COM pin layout (DA 12), the one ostrel's driver always sends; a host that sends the
// sequential layout (DA 02) sees rows land elsewhere, as on a real module. Pure functions;
// thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/virtual/panel.h"

namespace platform::host::virt {

// A monochrome picture, row by row from the top left.
class Picture {
 public:
  Picture() = default;
  // All dark.
  Picture(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool lit(int x, int y) const { return pixels_[index(x, y)] != 0; }
  void set(int x, int y, bool lit) { pixels_[index(x, y)] = lit ? 1 : 0; }

  // One line per row, '#' for a lit pixel and '.' for a dark one, each line ending in '\n'.
  std::string text() const;

  bool operator==(const Picture&) const = default;

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// The picture the panel shows now. Switched off, it is all dark.
Picture visiblePicture(const Panel& panel);

// How the glass lights the picture's lit pixels: not at all while the panel is switched off
// (AE, its chip held in reset, an SH1106 with its DC-DC converter off), otherwise as brightly
// as its contrast register (81) sets. By default: on, at full contrast.
struct Light {
  bool on = true;
  std::uint8_t contrast = 0xFF;

  bool operator==(const Light&) const = default;
};

// The light of the panel's glass now.
Light lightOf(const Panel& panel);

// The grey level, 0 to 255, of a lit pixel under this light. From the chip's power-on contrast
// 0x7F up the eye sees little difference and the level is full white, 255; below it the level
// falls in proportion to 64 at contrast 0, since a panel at its lowest contrast still shows
// its picture. Off, it is 0.
std::uint8_t litGrey(Light light);

}  // namespace platform::host::virt
