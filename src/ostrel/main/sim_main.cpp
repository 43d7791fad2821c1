// ostrel-sim: the daemon on the virtual board, for a PC. When standard output is a terminal
// (and OSTREL_SIM_TERMINAL is not "0") the panels are drawn live above the log, and once the
// daemon reads the board's encoder, the arrow keys turn it and Enter or space press it; with
// OSTREL_SIM_DIR=<dir> the board writes every bus transaction and each panel's picture there;
// OSTREL_SIM_INPUT=<named pipe> takes lines "cw", "ccw" and "press" (with an optional count)
// for the encoder.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "ostrel/config/config.h"
#include "ostrel/hardware/display/address.h"
#include "ostrel/hardware/display/sh1106/chip.h"
#include "ostrel/main/heap.h"
#include "ostrel/main/run.h"
#include "platform/host/virtual/driver.h"
#include "platform/host/virtual/sim_input.h"
#include "platform/host/virtual/terminal_view.h"
#include "platform/log/log.h"

namespace {

namespace virt = platform::host::virt;

bool liveViewWanted() {
  const char* setting = std::getenv("OSTREL_SIM_TERMINAL");
  if (setting != nullptr && std::string_view(setting) == "0") return false;
  return virt::TerminalView::possible();
}

// The board's panel modules as the left and right display blocks describe theirs: the chip
// their `type` names, and an SH1106's glass where its `offset` says. A block that names no
// place of the board, or a chip the board does not have, leaves an SSD1306 there.
virt::Board::Modules modulesFor(const ostrel::config::Display& display) {
  virt::Board::Modules modules{};
  for (const ostrel::config::DisplayConfig* block : {&display.Left, &display.Right}) {
    std::optional<std::size_t> at;
    if (block->Mode == "spi") {
      at = virt::Board::panelOnSPI(block->Port);
    } else if (block->Mode.empty() || block->Mode == "i2c") {
      if (const auto addr = ostrel::hardware::display::ParseAddr(block->Address)) {
        at = virt::Board::panelOnI2C(*addr);
      }
    }
    if (!at) continue;
    for (const virt::Chip chip : {virt::Chip::ssd1309, virt::Chip::sh1106}) {
      if (block->Type != virt::chipName(chip)) continue;
      modules[*at] = {chip,
                      block->Offset.value_or(ostrel::hardware::display::sh1106::kDefaultOffset)};
    }
  }
  return modules;
}

// The board's encoder, as the keyboard or the pipe moves it.
void turnEncoder(int detents) {
  if (const std::shared_ptr<virt::Board> board = virt::Board::current()) {
    board->encoder().turn(detents);
  }
}
void pressEncoder(int times) {
  if (const std::shared_ptr<virt::Board> board = virt::Board::current()) {
    board->encoder().press(times);
  }
}

void onKey(virt::Key key) {
  switch (key) {
    case virt::Key::left:
      turnEncoder(-1);
      break;
    case virt::Key::right:
      turnEncoder(1);
      break;
    case virt::Key::press:
      pressEncoder(1);
      break;
  }
}

void onInput(const virt::SimInput::Command& command) {
  using Kind = virt::SimInput::Command::Kind;
  switch (command.kind) {
    case Kind::cw:
      turnEncoder(command.count);
      break;
    case Kind::ccw:
      turnEncoder(-command.count);
      break;
    case Kind::press:
      pressEncoder(command.count);
      break;
  }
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
    auto started = virt::TerminalView::start(
        {.title = "ostrel-sim · virtual board · Ctrl-C stops", .onKey = onKey});
    if (started) {
      view = std::move(*started);
      board.listener = view->listener();
      // The encoder's keys reach it once the daemon reads the encoder; Tab works at once.
      board.inputWatched = [shown = view.get()] { shown->readKeys(); };
    } else {
      platform::log::root().warning("the panels are not drawn in the terminal",
                                    {{"error", started.error()}});
    }
  }
  std::unique_ptr<virt::SimInput> input;
  if (const char* path = std::getenv("OSTREL_SIM_INPUT"); path != nullptr && *path != '\0') {
    auto started = virt::SimInput::start(path, "OSTREL_SIM_INPUT", onInput);
    if (started) {
      input = std::move(*started);
    } else {
      platform::log::root().warning("the encoder is not moved from a pipe",
                                    {{"error", started.error()}});
    }
  }

  const int status = ostrel::main::run(argc, argv, [&board](const ostrel::config::Config& config) {
    board.modules = modulesFor(config.Display);
    virt::setUpBoard(std::move(board));
  });
  input.reset();
  // The board's last pictures and bus lines reach the view and the files, and its thread ends.
  if (const std::shared_ptr<virt::Board> made = virt::Board::current()) made->finish();
  // Gives the terminal back, with the panels as they are now, before the program ends.
  view.reset();
  return status;
}
