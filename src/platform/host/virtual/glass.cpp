#include "platform/host/virtual/glass.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform::host::virt {
namespace {

constexpr int kComLines = Panel::kRows;
constexpr int kPadsPerSide = kComLines / 2;

int wrapRow(int row) {
  return ((row % kComLines) + kComLines) % kComLines;
}

// The chip has its COM pads in two rows of 32, one on each side; pad 0–31 is one side and
// pad 32–63 the other. The sequential layout sends COM0–31 out of the first side in order and
// COM32–63 out of the second; the alternative layout sends the even lines out of the first
// side and the odd lines out of the second. The left/right re-map swaps the sides.
int padOfComLine(int com, bool alternative, bool leftRightRemap) {
  int pad = com;
  if (alternative) pad = com % 2 == 0 ? com / 2 : kPadsPerSide + com / 2;
  return leftRightRemap ? pad ^ kPadsPerSide : pad;
}

int comLineOfPad(int pad, bool alternative, bool leftRightRemap) {
  if (leftRightRemap) pad ^= kPadsPerSide;
  if (!alternative) return pad;
  return pad < kPadsPerSide ? 2 * pad : 2 * (pad - kPadsPerSide) + 1;
}

// The memory row that lights glass row y (0 at the top), or -1 when no scanned row reaches it.
//
// The glass row is soldered to the pad that, in the alternative layout every module of this
// board is made for, carries COM line N−1−y: with C8 the scan then runs from the top row down.
// The layout the host chose decides which COM line that pad really carries. The row counter
// r = 0 … N−1 drives COM line r − offset (C0) or N−1−r + offset (C8), modulo 64, and shows
// memory row start line + r.
int memoryRowOf(const Registers& r, int y) {
  const int n = r.multiplex;
  const int pad = padOfComLine(n - 1 - y, true, false);
  const int com = comLineOfPad(pad, r.comAlternative, r.comLeftRightRemap);
  const int scanRow =
      r.comRemap ? wrapRow(n - 1 + r.displayOffset - com) : wrapRow(com + r.displayOffset);
  if (scanRow >= n) return -1;
  return wrapRow(r.startLine + scanRow);
}

// The memory column at the glass's left edge when the picture stands upright, and the glass's
// width. An SSD1306's glass is as wide as the column range its host set (its modules come in
// many widths); an SSD1309's is its 128 columns; an SH1106's is 128 columns wide from where the
// module's glass begins.
int firstColumnOf(const Panel& panel) {
  switch (panel.module().chip) {
    case Chip::ssd1306:
      return panel.registers().columnStart;
    case Chip::ssd1309:
      return 0;
    case Chip::sh1106:
      return panel.module().glassColumn;
  }
  return 0;
}

int glassWidthOf(const Panel& panel) {
  const Registers& r = panel.registers();
  if (panel.module().chip != Chip::ssd1306) return Panel::kColumns;
  // A range whose end lies below its start runs through column 127 back to 0.
  return (r.columnEnd - r.columnStart + Panel::kColumns) % Panel::kColumns + 1;
}

// The memory column that glass column x shows. The glass's left column is the segment that
// shows column `first` + x under A1 (the segments counted the other way), so under A0 it
// shows the column as far from the end.
int memoryColumnOf(const Panel& panel, int first, int x) {
  const int columns = panel.columns();
  const int address = (first + x) % columns;
  return panel.registers().segmentRemap ? address : columns - 1 - address;
}

}  // namespace

Picture::Picture(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

std::string Picture::text() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(width_ + 1) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) out += lit(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

Picture visiblePicture(const Panel& panel) {
  const Registers& r = panel.registers();
  const int width = glassWidthOf(panel);
  const int height = r.multiplex;
  Picture picture(width, height);
  if (!lightOf(panel).on) return picture;
  // The columns are the same for every row: found once.
  const int first = firstColumnOf(panel);
  std::array<int, Panel::kColumns> columns{};
  for (int x = 0; x < width; ++x) {
    columns[static_cast<std::size_t>(x)] = memoryColumnOf(panel, first, x);
  }
  for (int y = 0; y < height; ++y) {
    const int row = memoryRowOf(r, y);
    if (row < 0) continue;
    const int page = row / 8;
    const int bit = row % 8;
    for (int x = 0; x < width; ++x) {
      const bool set = ((panel.memory(page, columns[static_cast<std::size_t>(x)]) >> bit) & 1) != 0;
      picture.set(x, y, r.entireDisplayOn || (set != r.inverse));
    }
  }
  return picture;
}

Light lightOf(const Panel& panel) {
  const Registers& r = panel.registers();
  // The SH1106 module's panel takes its supply from the chip's DC-DC converter.
  return {r.displayOn && r.dcdc, r.contrast};
}

std::uint8_t litGrey(Light light) {
  constexpr int kFloor = 64;
  constexpr int kFull = 0x7F;
  if (!light.on) return 0;
  const int contrast = std::min<int>(light.contrast, kFull);
  return static_cast<std::uint8_t>(kFloor + (255 - kFloor) * contrast / kFull);
}

}  // namespace platform::host::virt
