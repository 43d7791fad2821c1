// The "virtual-board" host driver: when Init runs it, it makes a Board as the program set it
// up and registers the board's devices.
//
//   setUpBoard({.fileDirectory = dir, .fileDirectoryOrigin = "MY_DIR", .listener = ...});
//   host::Init();                       // makes the board; Board::current() returns it
//
// setUpBoard is called on the thread that runs Init, before it.
#pragma once

#include <functional>
#include <string>

#include "platform/host/virtual/board.h"

namespace platform::host::virt {

// What the next board gets.
struct BoardSetup {
  // Where the board writes bus.log and the panels' pictures; none when empty. One that is not
  // a directory is reported once as a warning naming `fileDirectoryOrigin` (how the program's
  // user gave it, e.g. an environment variable), and the board writes no files.
  std::string fileDirectory;
  std::string fileDirectoryOrigin = "the board's file directory";
  // The board's show listener, if any: told of each change of what a panel shows.
  Board::ShowListener listener;
  // How the board paces its settling; tests slow it down so that only they settle it.
  Board::Pacing pacing;
  // The panel modules wired to the board: SSD1306 ones unless the program says otherwise.
  Board::Modules modules{};
  // Told each time the program watches lines of the board as inputs (its knob).
  std::function<void()> inputWatched;
};

void setUpBoard(BoardSetup setup);

// Adds the "virtual-board" host driver. The library does this at program initialisation;
// tests call it again after resetForTest.
void registerBoardDriver();

}  // namespace platform::host::virt
