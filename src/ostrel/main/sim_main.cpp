// ostrel-sim: the daemon on the virtual board, for a PC. When standard output is a terminal
// (and OSTREL_SIM_TERMINAL is not "0") the panels are drawn live above the log; with
// OSTREL_SIM_DIR=<dir> the board writes every bus transaction and each panel's picture there.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "ostrel/main/heap.h"
#include "ostrel/main/run.h"
#include "platform/host/virtual/driver.h"
#include "platform/host/virtual/terminal_view.h"
#include "platform/log/log.h"

namespace {

namespace virt = platform::host::virt;

bool liveViewWanted() {
  const char* setting = std::getenv("OSTREL_SIM_TERMINAL");
  if (setting != nullptr && std::string_view(setting) == "0") return false;
  return virt::TerminalView::possible();
}

}  // namespace

int main(int argc, char** argv) {
  ostrel::main::shareOneHeap();
  virt::BoardSetup board;
  if (const char* dir = std::getenv("OSTREL_SIM_DIR")) board.fileDirectory = dir;
  board.fileDirectoryOrigin = "OSTREL_SIM_DIR";

  // Started before anything else, so that the view learns of the terminal's size changes in
  // all the program's threads to come.
  std::unique_ptr<virt::TerminalView> view;
  if (liveViewWanted()) {
    auto started =
        virt::TerminalView::start({.title = "ostrel-sim · virtual board · Ctrl-C stops"});
    if (started) {
      view = std::move(*started);
      board.listener = view->listener();
    } else {
      platform::log::root().warning("the panels are not drawn in the terminal",
                                    {{"error", started.error()}});
    }
  }
  virt::setUpBoard(std::move(board));

  const int status = ostrel::main::run(argc, argv);
  // The board's last pictures and bus lines reach the view and the files, and its thread ends.
  if (const std::shared_ptr<virt::Board> made = virt::Board::current()) made->finish();
  // Gives the terminal back, with the panels as they are now, before the program ends.
  view.reset();
  return status;
}
