#include "platform/host/virtual/terminal_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::host::virt {
namespace {

using Lines = std::vector<std::string>;

constexpr CellScale kHalfBlock{Glyphs::halfBlock, 1};
constexpr CellScale kQuadrant{Glyphs::quadrant, 1};
constexpr CellScale kBraille{Glyphs::braille, 1};
constexpr CellScale kBrailleHalf{Glyphs::braille, 2};
constexpr CellScale kBrailleQuarter{Glyphs::braille, 4};

Picture pictureWithLit(int width, int height, const std::vector<std::pair<int, int>>& lit) {
  Picture p(width, height);
  for (const auto& [x, y] : lit) p.set(x, y, true);
  return p;
}

TEST(TerminalViewTest, HalfBlocksShowTwoRowsPerCellInACaptionedFrame) {
  const std::vector<PanelPicture> panels = {
      {"p", pictureWithLit(12, 4, {{0, 0}, {0, 1}, {1, 1}, {11, 0}, {2, 2}, {3, 2}, {3, 3}})}};
  EXPECT_EQ(renderPanels(panels, kHalfBlock, 80), (Lines{
                                                      "┌─ p 12x4 ───┐",
                                                      "│█▄         ▀│",
                                                      "│  ▀█        │",
                                                      "└────────────┘",
                                                  }));
}

TEST(TerminalViewTest, EachPixelOfACellHasItsOwnMark) {
  struct Case {
    CellScale scale;
    int width, height;
    int x, y;
    const char* mark;
  };
  const Case cases[] = {
      {kHalfBlock, 1, 2, 0, 0, "▀"},
      {kHalfBlock, 1, 2, 0, 1, "▄"},
      {kQuadrant, 2, 2, 0, 0, "▘"},
      {kQuadrant, 2, 2, 1, 0, "▝"},
      {kQuadrant, 2, 2, 0, 1, "▖"},
      {kQuadrant, 2, 2, 1, 1, "▗"},
      {kBraille, 2, 4, 0, 0, "⠁"},
      {kBraille, 2, 4, 0, 1, "⠂"},
      {kBraille, 2, 4, 0, 2, "⠄"},
      {kBraille, 2, 4, 0, 3, "⡀"},
      {kBraille, 2, 4, 1, 0, "⠈"},
      {kBraille, 2, 4, 1, 1, "⠐"},
      {kBraille, 2, 4, 1, 2, "⠠"},
      {kBraille, 2, 4, 1, 3, "⢀"},
      // Scaled down, a dot stands for a square of pixels; on a mostly dark picture it is lit
      // when any of them is.
      {kBrailleHalf, 4, 8, 0, 0, "⠁"},
      {kBrailleHalf, 4, 8, 1, 1, "⠁"},
      {kBrailleHalf, 4, 8, 2, 6, "⢀"},
      {kBrailleHalf, 4, 8, 3, 7, "⢀"},
      {kBrailleQuarter, 8, 16, 3, 3, "⠁"},
      {kBrailleQuarter, 8, 16, 4, 12, "⢀"},
  };
  for (const Case& c : cases) {
    const std::vector<PanelPicture> panels = {
        {"p", pictureWithLit(c.width, c.height, {{c.x, c.y}})}};
    const Lines lines = renderPanels(panels, c.scale, 80);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1], std::string("│") + c.mark + "│") << c.x << "," << c.y;
  }
  // All lit fills the cell; a picture that does not fill its last cell leaves the rest dark.
  Picture full(2, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 2; ++x) full.set(x, y, true);
  }
  EXPECT_EQ(renderPanels({{{"p", full}}}, kBraille, 80)[1], "│⣿│");
  EXPECT_EQ(renderPanels({{{"p", full}}}, kQuadrant, 80)[1], "│█│");
  // On a mostly lit picture, a dot scaled down is dark when any of its pixels is.
  Picture lit(4, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) lit.set(x, y, x != 3 || y != 7);
  }
  EXPECT_EQ(renderPanels({{{"p", lit}}}, kBrailleHalf, 80)[1], "│⡿│");
  EXPECT_EQ(renderPanels({{{"p", Picture(3, 3)}}}, kQuadrant, 80).size(), 4U);
}

// A dimmed panel's marks in the palette's grey nearest to its pixels' level, the frame in the
// terminal's own colour; a panel switched off an empty frame that says so.
TEST(TerminalViewTest, ADimmedPanelIsGreyAndASwitchedOffOneAnEmptyFrame) {
  const Picture picture = pictureWithLit(16, 2, {{0, 0}, {15, 1}});
  struct Case {
    Light light;
    Lines rows;
  };
  const std::string gap(14, ' ');
  const Case cases[] = {
      {{true, 0xFF}, {"┌─ p 16x2 ───────┐", "│▀" + gap + "▄│", "└────────────────┘"}},
      {{true, 0x7F}, {"┌─ p 16x2 ───────┐", "│▀" + gap + "▄│", "└────────────────┘"}},
      {{true, 0x40},  // grey 160
       {"┌─ p 16x2 ───────┐", "│\033[38;5;247m▀" + gap + "▄\033[39m│", "└────────────────┘"}},
      {{true, 0x10},  // grey 88
       {"┌─ p 16x2 ───────┐", "│\033[38;5;240m▀" + gap + "▄\033[39m│", "└────────────────┘"}},
      {{true, 0x00},  // grey 64
       {"┌─ p 16x2 ───────┐", "│\033[38;5;238m▀" + gap + "▄\033[39m│", "└────────────────┘"}},
      {{false, 0xFF}, {"┌─ p 16x2 off ───┐", "│" + gap + "  │", "└────────────────┘"}},
  };
  for (const Case& c : cases) {
    const std::vector<PanelPicture> panels = {{"p", picture, c.light}};
    EXPECT_EQ(renderPanels(panels, kHalfBlock, 80), c.rows)
        << c.light.on << " " << int{c.light.contrast};
  }
  // A mark at the end of a row leaves the default colour behind it.
  const std::vector<PanelPicture> cut = {{"p", picture, {true, 0x10}}};
  EXPECT_EQ(renderPanels(cut, kHalfBlock, 17)[1], "│\033[38;5;240m▀" + gap + "▄\033[39m");
}

TEST(TerminalViewTest, PanelsStandSideBySideUntilTheyPassTheWidth) {
  const std::vector<PanelPicture> panels = {{"a", pictureWithLit(4, 2, {{0, 0}})},
                                            {"b", pictureWithLit(4, 4, {{3, 3}})}};
  // Two frames six columns wide with one column between them.
  EXPECT_EQ(renderPanels(panels, kHalfBlock, 13), (Lines{
                                                      "┌─ a─┐ ┌─ b─┐",
                                                      "│▀   │ │    │",
                                                      "└────┘ │   ▄│",
                                                      "       └────┘",
                                                  }));
  EXPECT_EQ(renderPanels(panels, kHalfBlock, 12), (Lines{
                                                      "┌─ a─┐",
                                                      "│▀   │",
                                                      "└────┘",
                                                      "┌─ b─┐",
                                                      "│    │",
                                                      "│   ▄│",
                                                      "└────┘",
                                                  }));
}

TEST(TerminalViewTest, APanelWiderThanTheTerminalIsCut) {
  const std::vector<PanelPicture> panels = {{"wide", pictureWithLit(20, 2, {{0, 0}, {19, 1}})}};
  EXPECT_EQ(renderPanels(panels, kHalfBlock, 8), (Lines{
                                                     "┌─ wide",
                                                     "│▀",
                                                     "└───────",
                                                 }));
}

TEST(TerminalViewTest, ScaleIsTheFinestThatFits) {
  // Two 128 × 64 panels: 130 × 34 cells each in half blocks, 66 × 34 in quadrants, 66 × 18 in
  // braille, 34 × 10 in braille at half size and 18 × 6 at a quarter.
  const std::vector<PanelPicture> pair = {{"l", Picture(128, 64)}, {"r", Picture(128, 64)}};
  struct Case {
    int columns, rows;
    std::optional<CellScale> want;
  };
  for (const Case& c :
       {Case{261, 34, kHalfBlock}, Case{260, 34, kQuadrant}, Case{200, 60, kQuadrant},
        Case{140, 68, kHalfBlock}, Case{132, 67, kBraille}, Case{200, 33, kBraille},
        Case{132, 35, kBrailleHalf}, Case{34, 20, kBrailleHalf}, Case{40, 9, kBrailleQuarter},
        Case{18, 12, kBrailleQuarter}, Case{36, 11, std::nullopt}, Case{17, 60, std::nullopt}}) {
    EXPECT_EQ(chooseScale(pair, c.columns, c.rows), c.want) << c.columns << "x" << c.rows;
  }
}

// The view in terminals of several sizes: a title row, then both panels side by side and whole
// with eight rows left for the log, or one row saying what is hidden. (At 80 × 24 and 100 × 40
// one panel is shown alone: see below.)
TEST(TerminalViewTest, TheViewFitsTheTerminalOrSaysWhatIsHidden) {
  const std::vector<PanelPicture> pair = {{"left", Picture(128, 64)}, {"right", Picture(128, 64)}};
  struct Case {
    int columns, rows;
    std::string title;  // the first row
    std::size_t panelRows;
    int frameWidth;
  };
  for (const Case& c : {
           Case{200, 60, "sim — board", 34, 66},
           Case{40, 16, "sim — board (panels at 1/4 size)", 6, 18},
       }) {
    const Lines rows = viewRows(pair, "sim — board", c.columns, c.rows);
    ASSERT_EQ(rows.size(), 1 + c.panelRows) << c.columns << "x" << c.rows;
    EXPECT_EQ(rows[0], c.title);
    EXPECT_EQ(rows[1].find("┌─ left 128x64"), 0U) << rows[1];
    EXPECT_NE(rows[1].find("┐ ┌─ right 128x64"), std::string::npos) << rows[1];
    std::string bottom = "└";
    for (int i = 0; i < c.frameWidth - 2; ++i) bottom += "─";
    bottom += "┘";
    EXPECT_EQ(rows.back(), bottom + " " + bottom) << c.columns << "x" << c.rows;
  }

  EXPECT_EQ(viewRows(pair, "sim", 200, 14),
            Lines{"panels left, right hidden: the terminal is 200×14, they need 37×15"});
  EXPECT_EQ(viewRows({{pair[0]}}, "sim", 200, 10),
            Lines{"panel left hidden: the terminal is 200×10, it needs 18×15"});
  EXPECT_EQ(viewRows(pair, "sim", 40, 14), Lines{"panels left, right hidden: the terminal"});
  EXPECT_EQ(viewRows(pair, "sim", 17, 60), Lines{"panels left, righ"});
  EXPECT_EQ(viewRows(pair, "sim", 200, 1), Lines{});
  EXPECT_EQ(viewRows({}, "sim", 200, 60), Lines{});
}

// When the panels do not all fit with every pixel its own dot, one of them does, alone, with a
// row that names the other; when not even one does, all are scaled down as before.
TEST(TerminalViewTest, APanelThatCanBeReadAloneIsShownAloneWithANoteOfTheOthers) {
  const std::vector<PanelPicture> pair = {{"left", Picture(128, 64)}, {"right", Picture(128, 64)}};
  const auto bottom = [](int width) {
    std::string edge = "└";
    for (int i = 0; i < width - 2; ++i) edge += "─";
    return edge + "┘";
  };
  struct Case {
    int columns, rows;
    std::size_t shown;
    Lines want;  // the title, the first and the last two rows; the rest is the picture
    std::size_t count;
  };
  const std::string half = "sim (panels at 1/2 size)";
  for (const Case& c : {
           // One panel in braille needs 1 + 18 + 1 rows and eight for the log, too many: the
           // note goes into the title's row and the log keeps five.
           Case{80,
                24,
                1,
                {"sim · also left: Tab shows it", "┌─ right 128x64 ",
                 "│" + std::string(64, ' ') + "│", bottom(66)},
                19},
           Case{100, 40, 1, {"sim", "┌─ right 128x64 ", bottom(66), "also left: Tab shows it"}, 20},
           // Not even that: both scaled down, side by side.
           Case{80,
                20,
                1,
                {half, "┌─ left 128x64 ─",
                 "│" + std::string(32, ' ') + "│ │" + std::string(32, ' ') + "│",
                 bottom(34) + " " + bottom(34)},
                11},
           Case{120, 40, 1, {"sim", "┌─ right 128x64 ", bottom(66), "also left: Tab shows it"}, 20},
           Case{120, 40, 0, {"sim", "┌─ left 128x64 ", bottom(66), "also right: Tab shows it"}, 20},
           Case{100, 28, 1, {"sim", "┌─ right 128x64 ", bottom(66), "also left: Tab shows it"}, 20},
           // Both fit with a dot for each pixel: quadrant blocks, side by side.
           Case{200,
                60,
                1,
                {"sim", "┌─ left 128x64 ",
                 "│" + std::string(64, ' ') + "│ │" + std::string(64, ' ') + "│",
                 bottom(66) + " " + bottom(66)},
                35},
       }) {
    const Lines rows = viewRows(pair, "sim", c.columns, c.rows, c.shown);
    const std::string at = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    ASSERT_EQ(rows.size(), c.count) << at;
    EXPECT_EQ(rows[0], c.want[0]) << at;
    EXPECT_EQ(rows[1].rfind(c.want[1], 0), 0U) << at << ": " << rows[1];
    EXPECT_EQ(rows[rows.size() - 2], c.want[2]) << at;
    EXPECT_EQ(rows.back(), c.want[3]) << at;
  }

  // The note says which panels it stands for, and whether they are off.
  const std::vector<PanelPicture> three = {
      {"a", Picture(128, 64)}, {"b", Picture(128, 64)}, {"c", Picture(128, 64), {false, 0xFF}}};
  EXPECT_EQ(viewRows(three, "sim", 120, 40, 0).back(), "also b, c (off): Tab shows the next");
  EXPECT_EQ(viewRows(three, "sim", 120, 40, 1).back(), "also a, c (off): Tab shows the next");
  EXPECT_EQ(viewRows(three, "sim", 120, 40, 1)[1].rfind("┌─ b 128x64", 0), 0U);
}

TEST(PanelChoiceTest, FollowsTheLastChangeUnlessTheShownOneIsStillChangingAndKeepsWhatTabChose) {
  using Clock = PanelChoice::Clock;
  const Clock::time_point t0{};
  const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  constexpr int kTab = -1;
  struct Step {
    int panel;  // kTab: Tab pressed
    int ms;
    std::optional<std::size_t> shown;
  };
  const std::vector<std::size_t> seen = {0, 1, 3};
  const std::vector<std::vector<Step>> runs = {
      // The first change chooses; a change of another panel within a second of the shown
      // one's last does not move the view, one after a quiet second does.
      {{0, 0, 0}, {1, 10, 0}, {0, 600, 0}, {1, 1500, 0}, {1, 1600, 1}, {0, 1700, 1}},
      // Tab moves on in the board's order, round again after the last, and keeps its choice.
      {{1, 0, 1}, {kTab, 10, 3}, {kTab, 20, 0}, {1, 5000, 0}, {kTab, 5010, 1}, {3, 9000, 1}},
      // Tab before any change shows the first panel.
      {{kTab, 0, 0}, {1, 2000, 0}},
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    PanelChoice choice;
    EXPECT_EQ(choice.shown(), std::nullopt);
    for (const Step& step : runs[r]) {
      if (step.panel == kTab) {
        choice.next(seen);
      } else {
        choice.changed(static_cast<std::size_t>(step.panel), at(step.ms));
      }
      EXPECT_EQ(choice.shown(), step.shown) << "run " << r << " at " << step.ms << " ms";
    }
  }
}

}  // namespace
}  // namespace platform::host::virt
