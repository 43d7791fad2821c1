// ostrel-sim in a pseudo-terminal that changes size under it, watched through a small model of
// the terminal's screen: the panels' view has to stay whole, and the log has to go on below it,
// at every size; when nothing fits, one row says what is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/unicode/unicode.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: sanitizer builds on a loaded machine are slow.
constexpr auto kDeadline = 30s;

// What a terminal shows, for the control sequences the view and the log use: cursor position,
// save and restore, erase in line and display, scroll region, insert and delete lines,
// cursor up; colours are ignored. A line feed also returns the carriage, as the terminal's
// output processing makes it; text wraps at the right edge.
class Screen {
 public:
  Screen(int columns, int rows) { resize(columns, rows); }

  // As xterm does: what fits stays at the top left, the scroll region is reset.
  void resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cells_.resize(static_cast<std::size_t>(rows));
    for (std::u32string& line : cells_) line.resize(static_cast<std::size_t>(columns), U' ');
    top_ = 0;
    bottom_ = rows - 1;
    row_ = std::min(row_, rows - 1);
    column_ = std::min(column_, columns - 1);
  }

  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const platform::unicode::Decoded d = platform::unicode::decodeUtf8(bytes, at);
      at += d.length;
      take(d.rune);
    }
  }

  std::u32string line(int row) const { return cells_[static_cast<std::size_t>(row)]; }
  int rows() const { return rows_; }
  char32_t at(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return 0;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }

 private:
  enum class Mode { text, escape, csi };

  void take(char32_t c) {
    switch (mode_) {
      case Mode::escape:
        mode_ = Mode::text;
        if (c == U'[') {
          mode_ = Mode::csi;
          params_.clear();
        } else if (c == U'7') {
          saved_ = {row_, column_};
        } else if (c == U'8') {
          std::tie(row_, column_) = saved_;
        }
        return;
      case Mode::csi:
        if (c >= 0x40 && c <= 0x7E) {
          mode_ = Mode::text;
          control(c);
        } else {
          params_ += static_cast<char>(c);
        }
        return;
      case Mode::text:
        break;
    }
    if (c == 0x1B) {
      mode_ = Mode::escape;
    } else if (c == U'\n') {
      column_ = 0;
      lineFeed();
    } else if (c == U'\r') {
      column_ = 0;
    } else if (c >= 0x20) {
      if (column_ >= columns_) {
        column_ = 0;
        lineFeed();
      }
      cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
      ++column_;
    }
  }

  int param(std::size_t index, int otherwise) const {
    std::vector<std::string> parts(1);
    for (const char ch : params_) {
      if (ch == ';') {
        parts.emplace_back();
      } else {
        parts.back() += ch;
      }
    }
    if (index >= parts.size() || parts[index].empty() || parts[index][0] == '?') return otherwise;
    return std::atoi(parts[index].c_str());
  }

  void control(char32_t final) {
    const int n = std::max(param(0, 1), 1);
    switch (final) {
      case U'H':
        row_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(param(1, 1) - 1, 0, columns_ - 1);
        break;
      case U'A':
        row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0);
        break;
      case U'K':
        erase(row_, param(0, 0) == 0 ? column_ : 0, columns_);
        break;
      case U'J':
        if (param(0, 0) == 2) {
          for (int r = 0; r < rows_; ++r) erase(r, 0, columns_);
        } else {
          erase(row_, column_, columns_);
          for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, columns_);
        }
        break;
      case U'r': {
        const int top = param(0, 1) - 1;
        const int bottom = param(1, rows_) - 1;
        if (top < bottom && bottom < rows_) {
          top_ = top;
          bottom_ = bottom;
        }
        row_ = 0;
        column_ = 0;
        break;
      }
      case U'L':
      case U'M':
        if (row_ >= top_ && row_ <= bottom_) {
          for (int i = 0; i < n; ++i) final == U'L' ? scrollDown(row_) : scrollUp(row_);
          column_ = 0;
        }
        break;
      default:  // colours and anything else leave the screen as it is
        break;
    }
  }

  void erase(int row, int from, int to) {
    for (int c = from; c < to; ++c) {
      cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = U' ';
    }
  }

  void lineFeed() {
    if (row_ == bottom_) {
      scrollUp(top_);
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  // Lines `from` to the bottom of the scroll region move up one; a blank one comes in below.
  void scrollUp(int from) {
    for (int r = from; r < bottom_; ++r) {
      cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r + 1)];
    }
    erase(bottom_, 0, columns_);
  }

  // Lines `from` to the bottom of the scroll region move down one; `from` is left blank.
  void scrollDown(int from) {
    for (int r = bottom_; r > from; --r) {
      cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r - 1)];
    }
    erase(from, 0, columns_);
  }

  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::u32string> cells_;
  int row_ = 0;
  int column_ = 0;
  std::pair<int, int> saved_{0, 0};
  int top_ = 0;
  int bottom_ = 0;
  Mode mode_ = Mode::text;
  std::string params_;
};

std::u32string characters(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const platform::unicode::Decoded d = platform::unicode::decodeUtf8(text, at);
    out += d.rune;
    at += d.length;
  }
  return out;
}

// The row of the screen where the text starts, or -1.
int rowWith(const Screen& screen, std::string_view text) {
  for (int r = 0; r < screen.rows(); ++r) {
    if (screen.line(r).find(characters(text)) != std::u32string::npos) return r;
  }
  return -1;
}

// Whether the screen shows the whole frame of the panel `name`, `width` columns wide, with at
// least one row of picture: its captioned top edge, both sides and its bottom edge.
bool wholeFrame(const Screen& screen, std::string_view name, int width) {
  const std::u32string caption = characters("┌─ " + std::string(name));
  for (int top = 0; top < screen.rows(); ++top) {
    const std::size_t at = screen.line(top).find(caption);
    if (at == std::u32string::npos) continue;
    const int left = static_cast<int>(at);
    const int right = left + width - 1;
    if (screen.at(top, right) != U'┐') return false;
    int r = top + 1;
    while (screen.at(r, left) == U'│' && screen.at(r, right) == U'│') ++r;
    if (r == top + 1 || screen.at(r, left) != U'└' || screen.at(r, right) != U'┘') return false;
    for (int c = left + 1; c < right; ++c) {
      if (screen.at(r, c) != U'─') return false;
    }
    return true;
  }
  return false;
}

class SimTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-sim-terminal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    program_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The shipped example with its player on a loopback port where nothing answers: the panels
  // show the offline screen.
  void start(int columns, int rows) {
    std::ifstream in(fs::path(OSTREL_EXAMPLES_DIR) / "ostrel.conf");
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = R"(host = "localhost:6600")";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), R"(host = "127.0.0.1:1")");
    std::ofstream(root_ / "ostrel.conf") << text;

    ProgramLaunch launch;
    launch.binary = OSTREL_SIM_BINARY;
    // At debug a "frame rate" line comes every second: the log goes on whatever the player.
    launch.argv = {"ostrel-sim", "-config", (root_ / "ostrel.conf").string(), "-debug"};
    launch.env = {"TZ=UTC0", "TERM=xterm", "HOME=" + root_.string()};
    passTestEnvironment(launch.env);
    launch.workingDir = root_.string();
    launch.terminal = true;
    program_ = RunningProgram::start(launch, columns, rows);
    ASSERT_NE(program_, nullptr);
    sizes_ = {{0, {columns, rows}}};
  }

  void resize(int columns, int rows) {
    sizes_.push_back({program_->output().size(), {columns, rows}});
    program_->resize(columns, rows);
  }

  // The screen after `output`, the terminal resized where the test resized it.
  Screen screenAfter(std::string_view output) const {
    Screen screen(sizes_[0].second.first, sizes_[0].second.second);
    std::size_t fed = 0;
    for (std::size_t i = 1; i <= sizes_.size(); ++i) {
      const std::size_t until = i < sizes_.size() ? sizes_[i].first : output.size();
      screen.feed(output.substr(fed, until - fed));
      fed = until;
      if (i < sizes_.size()) screen.resize(sizes_[i].second.first, sizes_[i].second.second);
    }
    return screen;
  }

  // Waits until `shown` holds for the screen, and two "frame rate" lines have been written
  // since the last resize, the last of them on the screen below row `below`.
  bool waitForScreen(const std::function<bool(const Screen&)>& shown, int below) const {
    const std::size_t since = sizes_.back().first;
    return program_->waitForOutput(
        [&](std::string_view out) {
          std::size_t lines = 0;
          for (std::size_t at = out.find("frame rate", since); at != std::string_view::npos;
               at = out.find("frame rate", at + 1)) {
            ++lines;
          }
          if (lines < 2) return false;
          const Screen screen = screenAfter(out);
          int lastLog = -1;
          for (int r = 0; r < screen.rows(); ++r) {
            if (screen.line(r).find(U"frame rate") != std::u32string::npos) lastLog = r;
          }
          return lastLog > below && shown(screen);
        },
        kDeadline);
  }

  std::string describe() const {
    const std::string out = program_->output();
    const Screen screen = screenAfter(out);
    std::string text = "screen:\n";
    for (int r = 0; r < screen.rows(); ++r) {
      for (const char32_t c : screen.line(r)) platform::unicode::appendUtf8(text, c);
      text += "|\n";
    }
    return text;
  }

  fs::path root_;
  std::unique_ptr<RunningProgram> program_;
  std::vector<std::pair<std::size_t, std::pair<int, int>>> sizes_;  // output offset, size
};

TEST_F(SimTerminalTest, ThePanelsFollowTheTerminalsSize) {
  struct Size {
    int columns, rows;
    int frameWidth;  // 0: the panels fit at no scale
    int frameHeight;
    bool alone;  // one panel drawn whole, with a note of the other
  };
  // Each size changes what the screen has to show, so that a view that did not follow would
  // be seen: one panel whole with the note in the title's row, both in quadrant blocks, one
  // whole with the note below it, the notice.
  const Size sizes[] = {{80, 24, 66, 18, true},
                        {200, 60, 66, 34, false},
                        {100, 40, 66, 18, true},
                        {30, 10, 0, 0, false}};
  for (const Size& size : sizes) {
    if (&size == &sizes[0]) {
      start(size.columns, size.rows);
    } else {
      resize(size.columns, size.rows);
    }
    const std::string at = std::to_string(size.columns) + "×" + std::to_string(size.rows);
    if (size.alone) {
      // Whichever panel changed last, the other named in the note.
      const auto onePanel = [&](const Screen& screen) {
        const bool left = wholeFrame(screen, "i2c-1-3c 128x64", size.frameWidth);
        const bool right = wholeFrame(screen, "i2c-1-3d 128x64", size.frameWidth);
        const int note = rowWith(screen, left ? "also i2c-1-3d: Tab" : "also i2c-1-3c: Tab");
        return rowWith(screen, "ostrel-sim") == 0 && left != right &&
               note == (size.rows == 24 ? 0 : 1 + size.frameHeight);
      };
      EXPECT_TRUE(waitForScreen(onePanel, size.frameHeight)) << at << "\n" << describe();
    } else if (size.frameWidth > 0) {
      const auto bothPanels = [&](const Screen& screen) {
        return rowWith(screen, "ostrel-sim") == 0 &&
               wholeFrame(screen, "i2c-1-3c 128x64", size.frameWidth) &&
               wholeFrame(screen, "i2c-1-3d 128x64", size.frameWidth) &&
               rowWith(screen, "┌─ i2c-1-3d") == 1;
      };
      // The frames stand side by side below the title, the log below them.
      EXPECT_TRUE(waitForScreen(bothPanels, size.frameHeight)) << at << "\n" << describe();
    } else {
      const auto notice = [](const Screen& screen) {
        return rowWith(screen, "panels i2c-1-3c, i2c-1-3d hidd") == 0 && rowWith(screen, "┌─") < 0;
      };
      EXPECT_TRUE(waitForScreen(notice, 0)) << at << "\n" << describe();
    }
  }
  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << describe();
}

}  // namespace
}  // namespace ostrel::tests
