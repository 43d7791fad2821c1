// A live view of the virtual board's panels in the terminal the program runs in: a title row
// and the panels that have shown something, framed and captioned, drawn at the top of the
// screen above a scroll region in which the log lines go on. The panels stand side by side
// when the terminal is wide enough; when they do not all fit with every pixel its own dot, the
// view shows one of them so, the one whose picture changed last or the one Tab chose, and a
// row naming the others; when not even one fits so, all are scaled down until they fit, and
// when they fit at no scale, one row says what is hidden. The view follows the terminal's size
// as it changes.
//
//   if (TerminalView::possible()) view = TerminalView::start({.title = "my program"});
//   setUpBoard({.listener = (*view)->listener()});   // the board reports its changes to it
//   auto rows = viewRows(panels, "title", 80, 24);    // the text alone
//   auto rows = viewRows(panels, "title", 120, 40, 1);  // the second panel alone if need be
//
// Thread-safe: the listener may run on any thread; the view's own thread draws, at most every
// 50 ms. start() and the destructor belong to one thread; the rendering functions are pure.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/virtual/board.h"
#include "platform/host/virtual/glass.h"

namespace platform::host::virt {

// The characters a cell is drawn with: half blocks (▀▄█) show 1 × 2 dots, quadrant blocks
// (▘▝▖▗ and their combinations) 2 × 2, braille 2 × 4.
enum class Glyphs { halfBlock, quadrant, braille };

// How many panel pixels one character cell shows: the glyphs' dots, each standing for
// `shrink` × `shrink` pixels. Such a dot shows the colour of most of the picture only when all
// its pixels have it, so that thin strokes stay visible, dark on lit as well as lit on dark.
struct CellScale {
  Glyphs glyphs = Glyphs::halfBlock;
  int shrink = 1;
  bool operator==(const CellScale&) const = default;
};

struct PanelPicture {
  // Lit by default, at full contrast.
  PanelPicture(std::string panel, Picture now, Light shining = {})
      : name(std::move(panel)), picture(std::move(now)), light(shining) {}

  std::string name;
  Picture picture;
  Light light;
};

// The panels from left to right, each in a frame whose top edge carries its name and size,
// one column apart; a panel that would pass `columns` starts a new band below. Lit pixels are
// drawn, dark ones left blank. A panel whose light is dimmer than full white (litGrey) has
// its pixels drawn in the grey of the terminal's 256 colours nearest to theirs; a panel
// switched off is its empty frame, "off" in its caption. One UTF-8 string per terminal row, cut
// at `columns`, without trailing spaces; a row with grey pixels sets the colour before them and
// sets the default colour back at its end.
std::vector<std::string> renderPanels(std::span<const PanelPicture> panels, CellScale scale,
                                      int columns);

// The finest scale, from whole half blocks down to braille dots of 4 × 4 pixels, at which
// renderPanels fits into `columns` × `rows`; nothing when none does.
std::optional<CellScale> chooseScale(std::span<const PanelPicture> panels, int columns, int rows);

// What the view shows at the top of a terminal of `columns` × `rows`, leaving the log eight
// rows at least: the title row (saying so when the panels are scaled down) and the panels at
// the finest scale that fits. When they do not all fit with every pixel its own dot (half
// blocks, quadrants or braille) but the panel at `shown` does, that one alone and below it a
// row naming the others and that Tab shows them: "also i2c-1-3d: Tab shows it"; in a terminal
// too small for that row and the log's eight (80 × 24), the note goes into the title's row and
// the log keeps five rows. When none fits, one row naming the hidden panels and the size they
// need; nothing in a terminal of fewer than two rows. Rows as renderPanels gives them.
std::vector<std::string> viewRows(std::span<const PanelPicture> panels, std::string_view title,
                                  int columns, int rows, std::size_t shown = 0);

// Which panel the view shows when it has room for one alone. It follows the panel whose picture
// changed last, but it does not leave one whose picture changed within the last second, so
// that two panels that both keep changing (a clock beside a spectrum) do not take turns at
// every frame. Tab shows the next panel, in the board's order, and keeps it: from then on each
// Tab moves on to the next, and changes no longer move the view. Not thread-safe.
class PanelChoice {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kHold{1};

  // The picture of panel `panel` changed at `at`.
  void changed(std::size_t panel, Clock::time_point at);
  // Tab: shows the panel after the one shown among `seen`, the panels the view has, ascending.
  void next(std::span<const std::size_t> seen);
  // The panel to show; nothing before the first change.
  std::optional<std::size_t> shown() const { return shown_; }

 private:
  std::optional<std::size_t> shown_;
  Clock::time_point shownChanged_;
  bool kept_ = false;
};

// The keys the view hands on once asked to: the left and right arrows, and Enter or space.
// Tab is the view's own.
enum class Key { left, right, press };

// Turns the bytes a terminal sends for keys into Keys: the arrows as ESC [ C and ESC [ D (or
// ESC O C, ESC O D in the terminal's application mode), Enter as a carriage return or a line
// feed, and space. Every other byte, and every other escape sequence, is passed over. Not
// thread-safe.
class KeyDecoder {
 public:
  std::optional<Key> feed(char c);

 private:
  enum class State { plain, escape, sequence };
  State state_ = State::plain;
};

class TerminalView {
 public:
  struct Options {
    std::string title;  // the first row of the view, usually the program's name
    // Called on the view's thread for each key read, once readKeys was called.
    std::function<void(Key)> onKey;
  };

  // Whether standard output is a terminal the view can draw in: a terminal, and TERM not
  // "dumb".
  static bool possible();

  // Starts the view on standard output. It learns of size changes from the window-change
  // signal, which it blocks in the calling thread, and so in every thread started from it
  // later, and takes on its own thread; for no other thread does that signal do anything, as
  // by default. Call it before the program starts any other thread. Nothing is drawn before a
  // panel has shown something and a quarter of a second has passed, so that a program that
  // fails while it builds its displays ends before the view has changed the terminal.
  static Result<std::unique_ptr<TerminalView>> start(Options options);

  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;
  // Shows the last pictures and gives the whole screen back to scrolling, leaving the panels'
  // last state above the cursor; the keyboard's settings and the signal mask of the thread that
  // started the view are restored.
  ~TerminalView();

  // The board's show listener: keeps the newest picture and light of each panel for the next
  // redraw. It may outlive the view, and then does nothing visible.
  Board::ShowListener listener() const;

  // Hands the keys on to onKey from now on. The view reads standard input when it is a
  // terminal from its first picture on, or from this call if it comes first, for Tab: its
  // echo and its line editing go off (the interrupt key still interrupts) until the view ends,
  // or the program ends with a fatal line. Any thread; later calls change nothing.
  void readKeys() const;

 private:
  struct State;
  explicit TerminalView(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace platform::host::virt
