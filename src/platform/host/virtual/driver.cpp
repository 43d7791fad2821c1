// The "virtual-board" host driver: makes the board when Init runs and registers its devices.
// Nothing refers to this file's registrar, so ostrel-sim links the library whole.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/host/driver.h"
#include "platform/host/virtual/board.h"
#include "platform/host/virtual/terminal_view.h"
#include "platform/log/log.h"

namespace platform::host::virt {
namespace {

struct CurrentBoard {
  std::mutex mutex;
  std::shared_ptr<Board> board;
};

// Never destroyed: threads still running at exit may ask for it.
CurrentBoard& currentBoard() {
  static auto* current = new CurrentBoard;
  return *current;
}

// The directory OSTREL_SIM_DIR names, or "" when it is unset, empty or not a directory.
std::string fileDirectory() {
  const char* dir = std::getenv("OSTREL_SIM_DIR");
  if (dir == nullptr || *dir == '\0') return "";
  struct stat st {};
  if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    log::root().warning("OSTREL_SIM_DIR is not a directory; the virtual board writes no files",
                        {{"dir", dir}});
    return "";
  }
  return dir;
}

DriverOutcome initBoard() {
  auto board = std::make_shared<Board>(fileDirectory());
  board->registerDevices();
  startTerminalView(board);
  CurrentBoard& current = currentBoard();
  std::lock_guard lock(current.mutex);
  current.board = std::move(board);
  return DriverOutcome::Loaded();
}

struct Registrar {
  Registrar() noexcept { registerBoardDriver(); }
};

const Registrar registrar;

}  // namespace

void registerBoardDriver() {
  registerDriver({"virtual-board", 0, initBoard});
}

std::shared_ptr<Board> Board::current() {
  CurrentBoard& current = currentBoard();
  std::lock_guard lock(current.mutex);
  return current.board;
}

}  // namespace platform::host::virt
