#include "platform/host/virtual/terminal_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::host::virt {
namespace {

using Lines = std::vector<std::string>;

Picture pictureWithLit(int width, int height, const std::vector<std::pair<int, int>>& lit) {
  Picture p(width, height);
  for (const auto& [x, y] : lit) p.set(x, y, true);
  return p;
}

TEST(TerminalViewTest, HalfBlocksShowTwoRowsPerCellInACaptionedFrame) {
  const std::vector<PanelPicture> panels = {
      {"p", pictureWithLit(12, 4, {{0, 0}, {0, 1}, {1, 1}, {11, 0}, {2, 2}, {3, 2}, {3, 3}})}};
  EXPECT_EQ(renderPanels(panels, CellScale::halfBlock, 80), (Lines{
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
      {CellScale::halfBlock, 1, 2, 0, 0, "▀"}, {CellScale::halfBlock, 1, 2, 0, 1, "▄"},
      {CellScale::quadrant, 2, 2, 0, 0, "▘"},  {CellScale::quadrant, 2, 2, 1, 0, "▝"},
      {CellScale::quadrant, 2, 2, 0, 1, "▖"},  {CellScale::quadrant, 2, 2, 1, 1, "▗"},
      {CellScale::braille, 2, 4, 0, 0, "⠁"},   {CellScale::braille, 2, 4, 0, 1, "⠂"},
      {CellScale::braille, 2, 4, 0, 2, "⠄"},   {CellScale::braille, 2, 4, 0, 3, "⡀"},
      {CellScale::braille, 2, 4, 1, 0, "⠈"},   {CellScale::braille, 2, 4, 1, 1, "⠐"},
      {CellScale::braille, 2, 4, 1, 2, "⠠"},   {CellScale::braille, 2, 4, 1, 3, "⢀"},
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
  EXPECT_EQ(renderPanels({{{"p", full}}}, CellScale::braille, 80)[1], "│⣿│");
  EXPECT_EQ(renderPanels({{{"p", full}}}, CellScale::quadrant, 80)[1], "│█│");
  EXPECT_EQ(renderPanels({{{"p", Picture(3, 3)}}}, CellScale::quadrant, 80).size(), 4U);
}

TEST(TerminalViewTest, PanelsStandSideBySideUntilTheyPassTheWidth) {
  const std::vector<PanelPicture> panels = {{"a", pictureWithLit(4, 2, {{0, 0}})},
                                            {"b", pictureWithLit(4, 4, {{3, 3}})}};
  // Two frames six columns wide with one column between them.
  EXPECT_EQ(renderPanels(panels, CellScale::halfBlock, 13), (Lines{
                                                                "┌─ a─┐ ┌─ b─┐",
                                                                "│▀   │ │    │",
                                                                "└────┘ │   ▄│",
                                                                "       └────┘",
                                                            }));
  EXPECT_EQ(renderPanels(panels, CellScale::halfBlock, 12), (Lines{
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
  EXPECT_EQ(renderPanels(panels, CellScale::halfBlock, 8), (Lines{
                                                               "┌─ wide",
                                                               "│▀",
                                                               "└───────",
                                                           }));
}

TEST(TerminalViewTest, ScaleIsTheFinestThatFits) {
  // Two 128 × 64 panels: 130 × 34 cells each in half blocks, 66 × 34 in quadrants and
  // 66 × 18 in braille.
  const std::vector<PanelPicture> pair = {{"l", Picture(128, 64)}, {"r", Picture(128, 64)}};
  struct Case {
    int columns, rows;
    CellScale want;
  };
  for (const Case c : {Case{261, 34, CellScale::halfBlock}, Case{260, 34, CellScale::quadrant},
                       Case{200, 60, CellScale::quadrant}, Case{140, 68, CellScale::halfBlock},
                       Case{132, 67, CellScale::braille}, Case{200, 33, CellScale::braille},
                       Case{40, 10, CellScale::braille}}) {
    EXPECT_EQ(chooseScale(pair, c.columns, c.rows), c.want) << c.columns << "x" << c.rows;
  }
}

}  // namespace
}  // namespace platform::host::virt
