#include "platform/host/virtual/terminal_view.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/host/virtual/quiet_thread.h"
#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"
#include "platform/unicode/unicode.h"

namespace platform::host::virt {
namespace {

constexpr int kGap = 1;  // columns between two frames

// The scales the view tries, finest first.
constexpr std::array<CellScale, 5> kScales = {
    CellScale{Glyphs::halfBlock, 1}, CellScale{Glyphs::quadrant, 1}, CellScale{Glyphs::braille, 1},
    CellScale{Glyphs::braille, 2}, CellScale{Glyphs::braille, 4}};

// The view keeps this many rows at least for the log below the panels.
constexpr int kLogRows = 8;
// The fewest the log keeps when a panel shown alone needs the others: at 80 × 24, a 128 × 64
// panel drawn whole takes 18.
constexpr int kFewestLogRows = 5;

struct CellSize {
  int across;  // dots per cell, left to right
  int down;    // dots per cell, top to bottom
};

CellSize cellSize(Glyphs glyphs) {
  switch (glyphs) {
    case Glyphs::halfBlock:
      return {1, 2};
    case Glyphs::quadrant:
      return {2, 2};
    case Glyphs::braille:
      return {2, 4};
  }
  return {2, 4};
}

// The character for a cell whose dots are lit as `bits` tells, bit (y × across + x) for the
// dot at (x, y) inside the cell.
char32_t cellChar(Glyphs glyphs, unsigned bits) {
  if (bits == 0) return U' ';
  switch (glyphs) {
    case Glyphs::halfBlock: {
      static constexpr std::array<char32_t, 4> kHalves = {U' ', U'▀', U'▄', U'█'};
      return kHalves[bits];
    }
    case Glyphs::quadrant: {
      static constexpr std::array<char32_t, 16> kQuadrants = {U' ', U'▘', U'▝', U'▀', U'▖', U'▌',
                                                              U'▞', U'▛', U'▗', U'▚', U'▐', U'▜',
                                                              U'▄', U'▙', U'▟', U'█'};
      return kQuadrants[bits];
    }
    case Glyphs::braille: {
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
  const CellSize cell = cellSize(scale.glyphs);
  const int across = cell.across * scale.shrink;  // pixels per cell
  const int down = cell.down * scale.shrink;
  Placement out;
  int x = 0;
  int y = 0;
  int bandHeight = 0;
  for (const PanelPicture& panel : panels) {
    const int width = (panel.picture.width() + across - 1) / across + 2;
    const int height = (panel.picture.height() + down - 1) / down + 2;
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

// UTF-8 text as characters, each taken to fill one cell.
std::u32string characters(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const unicode::Decoded d = unicode::decodeUtf8(text, at);
    out += d.rune;
    at += d.length;
  }
  return out;
}

// The 256-colour palette's grey that stands for a lit pixel of this grey level, or 0 for the
// terminal's own colour, which stands for full white. The palette's greys 232 to 255 are the
// levels 8, 18, … 238.
int greyColour(std::uint8_t level) {
  constexpr int kFirstGrey = 232;
  constexpr int kGreys = 24;
  if (level == 255) return 0;
  const int step = std::clamp((level - 8 + 5) / 10, 0, kGreys - 1);
  return kFirstGrey + step;
}

// Character cells, each with its colour (0: the terminal's own), cut at the edges they were
// made with.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width),
        rows_(static_cast<std::size_t>(std::max(height, 0))),
        colours_(rows_.size()) {
    for (std::u32string& row : rows_) row.assign(static_cast<std::size_t>(width_), U' ');
    for (std::vector<int>& row : colours_) row.assign(static_cast<std::size_t>(width_), 0);
  }

  void put(int x, int y, char32_t c, int colour = 0) {
    if (x < 0 || x >= width_ || y < 0 || y >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
    colours_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = colour;
  }

  void text(int x, int y, std::u32string_view s, int limit) {
    for (std::size_t i = 0; i < s.size() && static_cast<int>(i) < limit; ++i) {
      put(x + static_cast<int>(i), y, s[i]);
    }
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const std::u32string& row = rows_[r];
      const std::size_t end = row.find_last_not_of(U' ');
      std::string line;
      int colour = 0;
      if (end != std::u32string::npos) {
        for (std::size_t i = 0; i <= end; ++i) {
          // A blank shows no colour: the colour changes only where a mark needs it.
          const int wanted = colours_[r][i];
          if (row[i] != U' ' && wanted != colour) {
            line += wanted == 0 ? "\033[39m" : "\033[38;5;" + std::to_string(wanted) + "m";
            colour = wanted;
          }
          unicode::appendUtf8(line, row[i]);
        }
      }
      if (colour != 0) line += "\033[39m";
      out.push_back(std::move(line));
    }
    return out;
  }

 private:
  int width_;
  std::vector<std::u32string> rows_;
  std::vector<std::vector<int>> colours_;
};

// One row of text, cut at `columns`.
std::string row(std::string_view text, int columns) {
  const std::u32string chars = characters(text);
  Canvas canvas(columns, 1);
  canvas.text(0, 0, chars, columns);
  return canvas.lines().front();
}

std::u32string caption(const PanelPicture& panel) {
  return characters(" " + panel.name + " " + std::to_string(panel.picture.width()) + "x" +
                    std::to_string(panel.picture.height()) + (panel.light.on ? " " : " off "));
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
  // Switched off, the glass shows nothing: the frame stays empty.
  if (!panel.light.on) return;

  const Picture& p = panel.picture;
  const int colour = greyColour(litGrey(panel.light));
  const CellSize cell = cellSize(scale.glyphs);
  const int n = scale.shrink;
  // A dot that stands for several pixels shows the picture's background only when all of them
  // do, so that thin strokes stay visible whether they are lit on dark or dark on lit.
  int litPixels = 0;
  if (n > 1) {
    for (int y = 0; y < p.height(); ++y) {
      for (int x = 0; x < p.width(); ++x) litPixels += p.lit(x, y) ? 1 : 0;
    }
  }
  const bool litBackground = 2 * litPixels > p.width() * p.height();
  const auto dotLit = [&](int dotX, int dotY) {
    for (int y = dotY * n; y < std::min((dotY + 1) * n, p.height()); ++y) {
      for (int x = dotX * n; x < std::min((dotX + 1) * n, p.width()); ++x) {
        if (p.lit(x, y) != litBackground) return !litBackground;
      }
    }
    return litBackground;
  };
  for (int cy = 0; cy < b.height - 2; ++cy) {
    for (int cx = 0; cx < b.width - 2; ++cx) {
      unsigned bits = 0;
      for (int dy = 0; dy < cell.down; ++dy) {
        for (int dx = 0; dx < cell.across; ++dx) {
          if (dotLit(cx * cell.across + dx, cy * cell.down + dy)) {
            bits |= 1U << static_cast<unsigned>(dy * cell.across + dx);
          }
        }
      }
      canvas.put(b.x + 1 + cx, b.y + 1 + cy, cellChar(scale.glyphs, bits), colour);
    }
  }
}

// The row that stands for the panels when they fit at no scale: which are hidden, and what
// they would need, at their smallest and with the log's rows.
std::string hiddenNotice(std::span<const PanelPicture> panels, int columns, int rows) {
  const Placement smallest = place(panels, kScales.back(), columns);
  std::string text = panels.size() == 1 ? "panel " : "panels ";
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (i > 0) text += ", ";
    text += panels[i].name;
  }
  text += " hidden: the terminal is " + std::to_string(columns) + "×" + std::to_string(rows) +
          ", " + (panels.size() == 1 ? "it needs " : "they need ") +
          std::to_string(smallest.width) + "×" + std::to_string(1 + smallest.height + kLogRows);
  return row(text, columns);
}

// What goes with a panel shown alone: the panels not shown, and how to see them.
std::string othersText(std::span<const PanelPicture> panels, std::size_t shown) {
  std::string text = "also ";
  bool first = true;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (i == shown) continue;
    if (!first) text += ", ";
    first = false;
    text += panels[i].name + (panels[i].light.on ? "" : " (off)");
  }
  text += panels.size() == 2 ? ": Tab shows it" : ": Tab shows the next";
  return text;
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

std::optional<CellScale> chooseScale(std::span<const PanelPicture> panels, int columns, int rows) {
  for (const CellScale scale : kScales) {
    const Placement placement = place(panels, scale, columns);
    if (placement.width <= columns && placement.height <= rows) return scale;
  }
  return std::nullopt;
}

std::vector<std::string> viewRows(std::span<const PanelPicture> panels, std::string_view title,
                                  int columns, int rows, std::size_t shown) {
  if (panels.empty() || rows < 2 || columns < 1) return {};
  const int room = rows - 1 - kLogRows;
  const std::optional<CellScale> scale = chooseScale(panels, columns, room);
  if (panels.size() > 1 && (!scale || scale->shrink > 1)) {
    // One panel that can be read rather than several that cannot: every pixel its own dot.
    shown = std::min(shown, panels.size() - 1);
    const std::span<const PanelPicture> alone = panels.subspan(shown, 1);
    const std::optional<CellScale> fine = chooseScale(alone, columns, room - 1);
    if (fine && fine->shrink == 1) {
      std::vector<std::string> out = {row(title, columns)};
      for (std::string& line : renderPanels(alone, *fine, columns)) out.push_back(std::move(line));
      out.push_back(row(othersText(panels, shown), columns));
      return out;
    }
    // A small terminal: the note goes into the title's row and the log gives up a few of its
    // rows, so that the panel is still drawn whole.
    const std::optional<CellScale> tight =
        chooseScale(alone, columns, rows - 1 - kFewestLogRows);
    if (tight && tight->shrink == 1) {
      std::vector<std::string> out = {
          row(std::string(title) + (title.empty() ? "" : " · ") + othersText(panels, shown),
              columns)};
      for (std::string& line : renderPanels(alone, *tight, columns)) out.push_back(std::move(line));
      return out;
    }
  }
  if (!scale) return {hiddenNotice(panels, columns, rows)};
  std::string heading(title);
  if (scale->shrink > 1) {
    heading += std::string(heading.empty() ? "" : " ") + "(panels at 1/" +
               std::to_string(scale->shrink) + " size)";
  }
  std::vector<std::string> out = {row(heading, columns)};
  for (std::string& line : renderPanels(panels, *scale, columns)) out.push_back(std::move(line));
  return out;
}

void PanelChoice::changed(std::size_t panel, Clock::time_point at) {
  if (shown_ == panel) {
    shownChanged_ = at;
    return;
  }
  if (kept_ || (shown_ && at - shownChanged_ < kHold)) return;
  shown_ = panel;
  shownChanged_ = at;
}

void PanelChoice::next(std::span<const std::size_t> seen) {
  if (seen.empty()) return;
  kept_ = true;
  const auto after = shown_ ? std::upper_bound(seen.begin(), seen.end(), *shown_) : seen.begin();
  shown_ = after == seen.end() ? seen.front() : *after;
}

namespace {

// A terminal that does not tell its size is taken to be the classic one.
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;
// Redraws come at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
// The first picture waits this long after the first change.
constexpr auto kFirstDrawDelay = std::chrono::milliseconds(250);

using Clock = std::chrono::steady_clock;

sigset_t windowChangeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  return set;
}

// The keyboard's settings before the view changed them, kept where the fatal hook, which takes
// no lock, finds them.
termios gKeyboardBefore{};
std::atomic<bool> gKeyboardChanged{false};

void restoreKeyboard() {
  if (gKeyboardChanged.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &gKeyboardBefore);
}

// Each key as it is typed, not echoed; the interrupt key keeps its meaning.
bool keyByKey() {
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &gKeyboardBefore) != 0) return false;
  termios keys = gKeyboardBefore;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  log::setFatalHook(restoreKeyboard);
  gKeyboardChanged = true;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
    restoreKeyboard();
    return false;
  }
  return true;
}

// One write, so that no log line lands in the middle of a redraw.
void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// Shared by the view, its drawing thread and the board's listener, which may outlive the view.
struct TerminalView::State {
  std::string title;
  io::UniqueFd wake;     // an eventfd: a picture changed, or the view stops
  io::UniqueFd resized;  // a signalfd for the window-change signal
  sigset_t previousMask{};

  std::mutex mutex;
  // Each panel's newest picture and light, guarded by mutex.
  std::array<std::optional<PanelPicture>, Board::kPanelNames.size()> latest;
  bool pending = false;                          // guarded by mutex
  std::optional<Clock::time_point> firstChange;  // guarded by mutex
  bool stopping = false;                         // guarded by mutex
  bool keysWanted = false;                       // guarded by mutex
  bool keysHandedOn = false;                     // guarded by mutex
  PanelChoice choice;                            // guarded by mutex

  std::function<void(Key)> onKey;
  bool keysRead = false;   // the drawing thread's: standard input is read for keys
  bool keysTried = false;  // the drawing thread's: whether it tried to read them
  KeyDecoder keys;

  // The drawing thread's alone while it runs, then the destructor's.
  std::thread thread;
  int reservedRows = 0;  // rows at the top that the view holds, out of the scroll region
  int drawnColumns = 0;  // the terminal's size at the last draw
  int drawnRows = 0;

  void changed(std::string_view panel, const Picture& now, Light light) {
    {
      std::lock_guard lock(mutex);
      for (std::size_t i = 0; i < Board::kPanelNames.size(); ++i) {
        if (Board::kPanelNames[i] != panel) continue;
        std::optional<PanelPicture>& slot = latest[i];
        if (!slot || slot->picture != now) choice.changed(i, Clock::now());
        slot = PanelPicture{std::string(panel), now, light};
      }
      pending = true;
      if (!firstChange) firstChange = Clock::now();
    }
    poke();
  }

  void poke() const {
    const std::uint64_t one = 1;
    while (::write(wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  void run() {
    std::optional<Clock::time_point> lastDraw;
    for (;;) {
      int timeout = -1;  // milliseconds; none while nothing waits to be drawn
      bool startKeys = false;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        startKeys = keysWanted;
        if (keysWanted) keysHandedOn = true;
        keysWanted = false;
        if (pending && firstChange) {
          Clock::time_point due = *firstChange + kFirstDrawDelay;
          if (lastDraw) due = std::max(due, *lastDraw + kRedrawInterval);
          const auto wait =
              std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
          timeout = static_cast<int>(std::max<decltype(wait)>(wait, 0));
        }
      }
      if (startKeys) tryKeys();
      std::array<pollfd, 3> fds = {pollfd{wake.get(), POLLIN, 0}, pollfd{resized.get(), POLLIN, 0},
                                   pollfd{keysRead ? STDIN_FILENO : -1, POLLIN, 0}};
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (ready > 0 && fds[2].revents != 0) readKeys();
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake.get(), &count, sizeof count);
      }
      if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
        signalfd_siginfo info{};
        [[maybe_unused]] const ssize_t n = ::read(resized.get(), &info, sizeof info);
        std::lock_guard lock(mutex);
        // A new size: draw what was last drawn again, laid out for it.
        if (firstChange) pending = true;
      }
      if (ready != 0 && timeout != 0) continue;  // woken early: work out the wait again
      const Pending drawn = takePending();
      if (drawn.panels.empty()) continue;
      draw(drawn);
      lastDraw = Clock::now();
      // From the first picture on, Tab chooses the panel shown.
      tryKeys();
    }
  }

  void readKeys() {
    std::array<char, 64> typed{};
    const ssize_t n = ::read(STDIN_FILENO, typed.data(), typed.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The terminal is gone: no more keys.
      keysRead = false;
      return;
    }
    bool handOn = false;
    {
      std::lock_guard lock(mutex);
      handOn = keysHandedOn;
    }
    for (const char c : std::string_view(typed.data(), static_cast<std::size_t>(n))) {
      if (c == '\t') tab();
      if (const std::optional<Key> key = keys.feed(c); key && handOn && onKey) onKey(*key);
    }
  }

  // Keys are read from the first picture on, or once they are to be handed on.
  void tryKeys() {
    if (keysTried) return;
    keysTried = true;
    keysRead = keyByKey();
  }

  // Tab: the next panel, drawn at the next turn.
  void tab() {
    std::lock_guard lock(mutex);
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < latest.size(); ++i) {
      if (latest[i]) seen.push_back(i);
    }
    choice.next(seen);
    if (firstChange) pending = true;
  }

  struct Pending {
    std::vector<PanelPicture> panels;
    std::size_t shown = 0;  // which of them the view shows when it has room for one alone
  };

  // The pictures of every panel seen so far, in the board's order, once per change.
  Pending takePending() {
    std::lock_guard lock(mutex);
    Pending out;
    if (!pending) return out;
    pending = false;
    for (std::size_t i = 0; i < latest.size(); ++i) {
      const std::optional<PanelPicture>& slot = latest[i];
      if (!slot) continue;
      if (choice.shown() == i) out.shown = out.panels.size();
      out.panels.push_back(*slot);
    }
    return out;
  }

  void draw(const Pending& drawn) {
    winsize size{};
    int columns = kDefaultColumns;
    int rows = kDefaultRows;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    const std::vector<std::string> lines =
        viewRows(drawn.panels, title, columns, rows, drawn.shown);
    const int area = static_cast<int>(lines.size());
    std::string out;
    if (reservedRows > 0 && (columns != drawnColumns || rows != drawnRows || area < reservedRows)) {
      // The terminal has changed size (and may have moved or rewrapped what it shows), or the
      // view needs fewer rows: the whole screen goes up into the scrollback and the view
      // starts again at the top of an empty one.
      out += "\033[r\033[" + std::to_string(rows) + ";1H";
      out.append(static_cast<std::size_t>(rows), '\n');
      out += "\033[H";
      reservedRows = 0;
    }
    drawnColumns = columns;
    drawnRows = rows;
    if (area > reservedRows) {
      // Room for the view: new lines push the log up as far as needed, then blank rows are
      // inserted above it and the scroll region starts below them. The saved cursor is where
      // the next log line goes.
      const int more = area - reservedRows;
      out.append(static_cast<std::size_t>(more), '\n');
      out += "\0337\033[" + std::to_string(reservedRows + 1) + ";1H\033[" + std::to_string(more) +
             "L\033[" + std::to_string(area + 1) + ";" + std::to_string(rows) + "r\0338";
      reservedRows = area;
    }
    if (reservedRows > 0) {
      out += "\0337";
      for (int r = 0; r < reservedRows; ++r) {
        out += "\033[" + std::to_string(r + 1) + ";1H";
        if (r < area) out += lines[static_cast<std::size_t>(r)];
        out += "\033[K";
      }
      out += "\0338";
    }
    writeAll(out);
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    poke();
    if (thread.joinable()) thread.join();
  }
};

bool TerminalView::possible() {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

Result<std::unique_ptr<TerminalView>> TerminalView::start(Options options) {
  auto state = std::make_shared<State>();
  state->title = std::move(options.title);
  state->onKey = std::move(options.onKey);
  state->wake = io::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.valid()) return fail("terminal view: eventfd: " + text::errnoText(errno));

  const sigset_t windowChange = windowChangeOnly();
  if (const int err = pthread_sigmask(SIG_BLOCK, &windowChange, &state->previousMask); err != 0) {
    return fail("terminal view: blocking the window-change signal: " + text::errnoText(err));
  }
  state->resized = io::UniqueFd(::signalfd(-1, &windowChange, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!state->resized.valid()) {
    const int err = errno;
    pthread_sigmask(SIG_SETMASK, &state->previousMask, nullptr);
    return fail("terminal view: signalfd: " + text::errnoText(err));
  }

  // The window change comes to the drawing thread through the signalfd.
  Result<std::thread> drawing = startQuietThread([s = state.get()] { s->run(); });
  if (!drawing) {
    pthread_sigmask(SIG_SETMASK, &state->previousMask, nullptr);
    return fail(Error::wrap("terminal view", drawing.error()));
  }
  state->thread = std::move(*drawing);
  return std::unique_ptr<TerminalView>(new TerminalView(std::move(state)));
}

TerminalView::TerminalView(std::shared_ptr<State> state) : state_(std::move(state)) {}

TerminalView::~TerminalView() {
  state_->stop();
  restoreKeyboard();
  log::setFatalHook(nullptr);
  const State::Pending last = state_->takePending();
  if (state_->reservedRows > 0) {
    if (!last.panels.empty()) state_->draw(last);
    // DECSTBM moves the cursor home; the saved cursor puts it back below the last log line.
    writeAll("\0337\033[r\0338");
  }
  // A window change that came in meanwhile stays pending in the signalfd's set; once unblocked
  // it does what it does by default: nothing.
  state_->resized.reset();
  pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
}

void TerminalView::readKeys() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->keysWanted = true;
  }
  state_->poke();
}

std::optional<Key> KeyDecoder::feed(char c) {
  switch (state_) {
    case State::plain:
      if (c == '\033') state_ = State::escape;
      if (c == '\r' || c == '\n' || c == ' ') return Key::press;
      return std::nullopt;
    case State::escape:
      state_ = c == '[' || c == 'O' ? State::sequence : State::plain;
      return std::nullopt;
    case State::sequence:
      // Parameters and intermediates go by until the final byte.
      if (c >= 0x20 && c <= 0x3F) return std::nullopt;
      state_ = State::plain;
      if (c == 'C') return Key::right;
      if (c == 'D') return Key::left;
      return std::nullopt;
  }
  return std::nullopt;
}

Board::ShowListener TerminalView::listener() const {
  return [state = state_](std::string_view panel, const Picture& now, Light light) {
    state->changed(panel, now, light);
  };
}

}  // namespace platform::host::virt
