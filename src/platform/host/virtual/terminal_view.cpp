#include "platform/host/virtual/terminal_view.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/host/virtual/board.h"

namespace platform::host::virt {
namespace {

constexpr int kGap = 1;  // columns between two frames

struct CellSize {
  int across;  // pixels per cell, left to right
  int down;    // pixels per cell, top to bottom
};

CellSize cellSize(CellScale scale) {
  switch (scale) {
    case CellScale::halfBlock:
      return {1, 2};
    case CellScale::quadrant:
      return {2, 2};
    case CellScale::braille:
      return {2, 4};
  }
  return {2, 4};
}

// The character for a cell whose pixels are lit as `bits` tells, bit (y × across + x) for the
// pixel at (x, y) inside the cell.
char32_t cellChar(CellScale scale, unsigned bits) {
  if (bits == 0) return U' ';
  switch (scale) {
    case CellScale::halfBlock: {
      static constexpr std::array<char32_t, 4> kHalves = {U' ', U'▀', U'▄', U'█'};
      return kHalves[bits];
    }
    case CellScale::quadrant: {
      static constexpr std::array<char32_t, 16> kQuadrants = {U' ', U'▘', U'▝', U'▀', U'▖', U'▌',
                                                              U'▞', U'▛', U'▗', U'▚', U'▐', U'▜',
                                                              U'▄', U'▙', U'▟', U'█'};
      return kQuadrants[bits];
    }
    case CellScale::braille: {
      // Braille numbers its dots down the left column (1, 2, 3, 7) and then the right one
      // (4, 5, 6, 8); the code point adds the dots' bits to U+2800.
      static constexpr std::array<unsigned, 8> kDotBit = {0x01, 0x08, 0x02, 0x10,
                                                          0x04, 0x20, 0x40, 0x80};
      unsigned dots = 0;
      for (unsigned i = 0; i < kDotBit.size(); ++i) {
        if ((bits >> i) & 1U) dots |= kDotBit[i];
      }
      return static_cast<char32_t>(0x2800 + dots);
    }
  }
  return U'?';
}

struct Block {
  int x = 0;
  int y = 0;
  int width = 0;  // frame included
  int height = 0;
};

struct Placement {
  std::vector<Block> blocks;
  int width = 0;
  int height = 0;
};

Placement place(std::span<const PanelPicture> panels, CellScale scale, int columns) {
  const CellSize cell = cellSize(scale);
  Placement out;
  int x = 0;
  int y = 0;
  int bandHeight = 0;
  for (const PanelPicture& panel : panels) {
    const int width = (panel.picture.width() + cell.across - 1) / cell.across + 2;
    const int height = (panel.picture.height() + cell.down - 1) / cell.down + 2;
    if (x > 0 && x + width > columns) {
      y += bandHeight;
      x = 0;
      bandHeight = 0;
    }
    out.blocks.push_back({x, y, width, height});
    out.width = std::max(out.width, x + width);
    bandHeight = std::max(bandHeight, height);
    x += width + kGap;
  }
  out.height = y + bandHeight;
  return out;
}

// Character cells, cut at the edges they were made with.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), rows_(static_cast<std::size_t>(std::max(height, 0))) {
    for (std::u32string& row : rows_) row.assign(static_cast<std::size_t>(width_), U' ');
  }

  void put(int x, int y, char32_t c) {
    if (x < 0 || x >= width_ || y < 0 || y >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
  }

  void text(int x, int y, std::u32string_view s, int limit) {
    for (std::size_t i = 0; i < s.size() && static_cast<int>(i) < limit; ++i) {
      put(x + static_cast<int>(i), y, s[i]);
    }
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (const std::u32string& row : rows_) {
      const std::size_t end = row.find_last_not_of(U' ');
      std::string line;
      if (end != std::u32string::npos) {
        for (std::size_t i = 0; i <= end; ++i) appendUTF8(line, row[i]);
      }
      out.push_back(std::move(line));
    }
    return out;
  }

 private:
  static void appendUTF8(std::string& out, char32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }

  int width_;
  std::vector<std::u32string> rows_;
};

std::u32string caption(const PanelPicture& panel) {
  std::u32string out = U" ";
  const std::string text = panel.name + " " + std::to_string(panel.picture.width()) + "x" +
                           std::to_string(panel.picture.height()) + " ";
  for (const char c : text) out += static_cast<char32_t>(static_cast<unsigned char>(c));
  return out;
}

void drawBlock(Canvas& canvas, const Block& b, const PanelPicture& panel, CellScale scale) {
  const int right = b.x + b.width - 1;
  const int bottom = b.y + b.height - 1;
  for (int x = b.x + 1; x < right; ++x) {
    canvas.put(x, b.y, U'─');
    canvas.put(x, bottom, U'─');
  }
  for (int y = b.y + 1; y < bottom; ++y) {
    canvas.put(b.x, y, U'│');
    canvas.put(right, y, U'│');
  }
  canvas.put(b.x, b.y, U'┌');
  canvas.put(right, b.y, U'┐');
  canvas.put(b.x, bottom, U'└');
  canvas.put(right, bottom, U'┘');
  canvas.text(b.x + 2, b.y, caption(panel), b.width - 4);

  const Picture& p = panel.picture;
  const CellSize cell = cellSize(scale);
  for (int cy = 0; cy < b.height - 2; ++cy) {
    for (int cx = 0; cx < b.width - 2; ++cx) {
      unsigned bits = 0;
      for (int dy = 0; dy < cell.down; ++dy) {
        for (int dx = 0; dx < cell.across; ++dx) {
          const int x = cx * cell.across + dx;
          const int y = cy * cell.down + dy;
          if (x < p.width() && y < p.height() && p.lit(x, y)) {
            bits |= 1U << static_cast<unsigned>(dy * cell.across + dx);
          }
        }
      }
      canvas.put(b.x + 1 + cx, b.y + 1 + cy, cellChar(scale, bits));
    }
  }
}

// The view keeps this many rows at least for the log below the panels.
constexpr int kLogRows = 8;
// A terminal that does not tell its size is taken to be the classic one.
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;
// Redraws come at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
// The first picture waits this long, so that a program that fails while it builds its
// displays ends before the view has changed anything in the terminal.
constexpr auto kFirstDrawDelay = std::chrono::milliseconds(250);

// The terminal on standard output, shared by the board's listener, the drawing thread and the
// exit handler.
class TerminalView {
 public:
  // The board's change listener: keeps the newest picture of each panel for the next redraw.
  void changed(std::string_view panel, const Picture& now) {
    std::lock_guard lock(stateMutex_);
    for (std::size_t i = 0; i < Board::kPanelNames.size(); ++i) {
      if (Board::kPanelNames[i] == panel) latest_[i] = now;
    }
    pending_ = true;
    if (!threadStarted_ && !stopping_) {
      threadStarted_ = true;
      firstChange_ = std::chrono::steady_clock::now();
      startThread();
    }
    wake_.notify_one();
  }

  // At exit: shows the last pictures and gives the whole screen back to scrolling, leaving
  // the panels' last state above the cursor.
  void restore() {
    stopThread();
    std::vector<PanelPicture> panels = takePending();
    std::lock_guard lock(outputMutex_);
    if (closed_) return;
    closed_ = true;
    if (reservedRows_ == 0) return;
    if (!panels.empty()) draw(panels);
    // DECSTBM moves the cursor home; the saved cursor puts it back below the last log line.
    writeAll("\0337\033[r\0338");
  }

 private:
  void startThread() {
    // The program catches the interrupt signal on a thread of its own that it starts later;
    // this thread must never take a signal meant for that one.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  // Ends the drawing thread and waits for it, so that nothing draws once the view is restored.
  void stopThread() {
    std::thread drawing;
    {
      std::lock_guard lock(stateMutex_);
      stopping_ = true;
      drawing = std::move(thread_);
    }
    wake_.notify_all();
    if (drawing.joinable()) drawing.join();
  }

  void run() {
    {
      std::unique_lock lock(stateMutex_);
      if (wake_.wait_until(lock, firstChange_ + kFirstDrawDelay, [this] { return stopping_; })) {
        return;
      }
    }
    for (;;) {
      {
        std::unique_lock lock(stateMutex_);
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
      }
      std::vector<PanelPicture> panels = takePending();
      {
        std::lock_guard lock(outputMutex_);
        if (!closed_ && !panels.empty()) draw(panels);
      }
      std::unique_lock lock(stateMutex_);
      if (wake_.wait_for(lock, kRedrawInterval, [this] { return stopping_; })) return;
    }
  }

  // The pictures of every panel seen so far, in the board's order, once per change.
  std::vector<PanelPicture> takePending() {
    std::lock_guard lock(stateMutex_);
    std::vector<PanelPicture> panels;
    if (!pending_) return panels;
    pending_ = false;
    for (std::size_t i = 0; i < latest_.size(); ++i) {
      if (latest_[i]) panels.push_back({std::string(Board::kPanelNames[i]), *latest_[i]});
    }
    return panels;
  }

  // Called with outputMutex_ held.
  void draw(std::span<const PanelPicture> panels) {
    winsize size{};
    int columns = kDefaultColumns;
    int rows = kDefaultRows;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    const int room = rows - kLogRows;
    if (room < 3 || reservedRows_ > room) return;  // too small to share; try again later

    const std::vector<std::string> lines =
        renderPanels(panels, chooseScale(panels, columns, room), columns);
    const int area = std::min(static_cast<int>(lines.size()), room);
    std::string out;
    if (area > reservedRows_) {
      // Room for the panels: new lines push the log up as far as needed, then blank rows are
      // inserted above it and the scroll region starts below them. The saved cursor is where
      // the next log line goes.
      const int more = area - reservedRows_;
      out.append(static_cast<std::size_t>(more), '\n');
      out += "\0337\033[" + std::to_string(reservedRows_ + 1) + ";1H\033[" + std::to_string(more) +
             "L\033[" + std::to_string(area + 1) + ";" + std::to_string(rows) + "r\0338";
      reservedRows_ = area;
      regionRows_ = rows;
    } else if (rows != regionRows_) {
      out +=
          "\0337\033[" + std::to_string(reservedRows_ + 1) + ";" + std::to_string(rows) + "r\0338";
      regionRows_ = rows;
    }
    out += "\0337";
    for (int row = 0; row < reservedRows_; ++row) {
      out += "\033[" + std::to_string(row + 1) + ";1H";
      if (row < area) out += lines[static_cast<std::size_t>(row)];
      out += "\033[K";
    }
    out += "\0338";
    writeAll(out);
  }

  // One write, so that no log line lands in the middle of a redraw.
  static void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::mutex stateMutex_;
  std::condition_variable wake_;
  std::array<std::optional<Picture>, Board::kPanelNames.size()> latest_;
  bool pending_ = false;
  bool threadStarted_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point firstChange_;
  std::thread thread_;  // the drawing thread, joined by restore()

  std::mutex outputMutex_;
  bool closed_ = false;
  int reservedRows_ = 0;
  int regionRows_ = 0;
};

// Never destroyed: the drawing thread and the board's listener may still run during exit.
TerminalView* theView = nullptr;

bool wanted() {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  const char* setting = std::getenv("OSTREL_SIM_TERMINAL");
  if (setting != nullptr && std::string_view(setting) == "0") return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

std::vector<std::string> renderPanels(std::span<const PanelPicture> panels, CellScale scale,
                                      int columns) {
  const Placement placement = place(panels, scale, columns);
  Canvas canvas(std::min(columns, placement.width), placement.height);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    drawBlock(canvas, placement.blocks[i], panels[i], scale);
  }
  return canvas.lines();
}

CellScale chooseScale(std::span<const PanelPicture> panels, int columns, int rows) {
  for (const CellScale scale : {CellScale::halfBlock, CellScale::quadrant}) {
    const Placement placement = place(panels, scale, columns);
    if (placement.width <= columns && placement.height <= rows) return scale;
  }
  return CellScale::braille;
}

void startTerminalView(const std::shared_ptr<Board>& board) {
  if (!wanted()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    theView = new TerminalView;
    std::atexit([] { theView->restore(); });
  });
  board->setChangeListener(
      [view = theView](std::string_view panel, const Picture& now) { view->changed(panel, now); });
}

}  // namespace platform::host::virt
