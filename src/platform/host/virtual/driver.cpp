// Nothing refers to this file's registrar, so a program that wants the board links the library
// whole.
#include "platform/host/virtual/driver.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/host/driver.h"
#include "platform/log/log.h"
#include "platform/registry/registry.h"

namespace platform::host::virt {
namespace {

struct CurrentBoard {
  std::mutex mutex;
  BoardSetup setup;  // for the next board
  std::shared_ptr<Board> board;
};

// Never destroyed: threads still running at exit may ask for it.
CurrentBoard& currentBoard() {
  static auto* current = new CurrentBoard;
  return *current;
}

// The set-up's directory, or "" when it is empty or not a directory.
std::string fileDirectory(const BoardSetup& setup) {
  const std::string& dir = setup.fileDirectory;
  if (dir.empty()) return "";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    log::root().warning(
        setup.fileDirectoryOrigin + " is not a directory; the virtual board writes no files",
        {{"dir", dir}});
    return "";
  }
  return dir;
}

DriverOutcome initBoard() {
  CurrentBoard& current = currentBoard();
  BoardSetup setup;
  {
    std::lock_guard lock(current.mutex);
    setup = current.setup;
  }
  auto board = std::make_shared<Board>(fileDirectory(setup), setup.pacing, setup.modules);
  board->registerDevices();
  if (setup.listener) board->setShowListener(std::move(setup.listener));
  if (setup.inputWatched) board->encoder().setWatchListener(std::move(setup.inputWatched));
  std::lock_guard lock(current.mutex);
  current.board = std::move(board);
  return DriverOutcome::Loaded();
}

void registerAtStart() noexcept {
  registerBoardDriver();
}

const registry::Registration kRegistered(registerAtStart);

}  // namespace

void setUpBoard(BoardSetup setup) {
  CurrentBoard& current = currentBoard();
  std::lock_guard lock(current.mutex);
  current.setup = std::move(setup);
}

void registerBoardDriver() {
  registerDriver({"virtual-board", 0, initBoard});
}

std::shared_ptr<Board> Board::current() {
  CurrentBoard& current = currentBoard();
  std::lock_guard lock(current.mutex);
  return current.board;
}

}  // namespace platform::host::virt
