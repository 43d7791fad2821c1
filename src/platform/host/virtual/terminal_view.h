// A live view of the virtual board's panels in the terminal ostrel-sim runs in: the panels that
// have shown something, framed and captioned, drawn at the top of the screen above a scroll
// region in which the log lines go on.
//
//   startTerminalView(board);   // at the board's start; does nothing unless stdout is a terminal
//   auto rows = renderPanels(panels, CellScale::halfBlock, 200);   // the text alone
//
// Thread-safe: the board's change listener may run on any thread; the view's own thread draws,
// at most every 50 ms, and the terminal is given back at exit. The rendering functions are pure.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/virtual/glass.h"

namespace platform::host::virt {

class Board;

// How many panel pixels one character cell shows: 1 × 2 in half blocks (▀▄█), 2 × 2 in
// quadrant blocks (▘▝▖▗ and their combinations), 2 × 4 in braille dots.
enum class CellScale { halfBlock, quadrant, braille };

struct PanelPicture {
  std::string name;
  Picture picture;
};

// The panels from left to right, each in a frame whose top edge carries its name and size,
// one column apart; a panel that would pass `columns` starts a new band below. Lit pixels are
// drawn, dark ones left blank. One UTF-8 string per terminal row, cut at `columns`, without
// trailing spaces.
std::vector<std::string> renderPanels(std::span<const PanelPicture> panels, CellScale scale,
                                      int columns);

// The finest scale at which renderPanels fits into `columns` × `rows`; braille when none does.
CellScale chooseScale(std::span<const PanelPicture> panels, int columns, int rows);

// Shows the board's panels live when standard output is a terminal, TERM is not "dumb" and
// OSTREL_SIM_TERMINAL is not "0"; otherwise does nothing. Takes the board's change listener.
void startTerminalView(const std::shared_ptr<Board>& board);

}  // namespace platform::host::virt
