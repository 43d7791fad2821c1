#include "platform/host/virtual/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform::host::virt {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Cell {
  int page;
  int column;
};

// Writes data bytes 1, 2, 3 … and returns where each one landed, found by reading memory back.
std::vector<Cell> landingCells(Panel& panel, int count) {
  Bytes data;
  for (int i = 1; i <= count; ++i) data.push_back(static_cast<std::uint8_t>(i));
  panel.write(data, true);
  std::vector<Cell> cells(static_cast<std::size_t>(count), Cell{-1, -1});
  for (int p = 0; p < Panel::kPages; ++p) {
    for (int c = 0; c < Panel::kColumns; ++c) {
      const int v = panel.memory(p, c);
      if (v >= 1 && v <= count) cells[static_cast<std::size_t>(v - 1)] = {p, c};
    }
  }
  return cells;
}

std::vector<std::pair<int, int>> asPairs(const std::vector<Cell>& cells) {
  std::vector<std::pair<int, int>> out;
  for (const Cell& c : cells) out.emplace_back(c.page, c.column);
  return out;
}

struct AddressingCase {
  const char* name;
  Bytes commands;
  int count;  // data bytes written; the last ones overwrite earlier cells after a wrap
  std::vector<std::pair<int, int>> cells;  // (page, column) of each byte still in memory
  std::pair<int, int> pointerAfter;
};

class AddressingTest : public testing::TestWithParam<AddressingCase> {};

TEST_P(AddressingTest, DataLandsWhereTheChipPutsIt) {
  const AddressingCase& c = GetParam();
  Panel panel;
  panel.write(c.commands, false);
  const auto landed = asPairs(landingCells(panel, c.count));
  // Bytes overwritten after a wrap read back as not found; compare the survivors only.
  std::vector<std::pair<int, int>> survivors;
  for (const auto& cell : landed) {
    if (cell.first >= 0) survivors.push_back(cell);
  }
  EXPECT_EQ(survivors, c.cells);
  EXPECT_EQ(std::pair(panel.pagePointer(), panel.columnPointer()), c.pointerAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AddressingTest,
    testing::Values(
        // Horizontal: along the column range, then the next page; after the last page of the
        // range back to the first page and column.
        AddressingCase{"horizontal_wraps_column_then_page_range",
                       {0x20, 0x00, 0x21, 0x02, 0x04, 0x22, 0x01, 0x02},
                       6,
                       {{1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}},
                       {1, 2}},
        // Vertical: down the page range, then the next column.
        AddressingCase{"vertical_wraps_page_then_column_range",
                       {0x20, 0x01, 0x21, 0x10, 0x11, 0x22, 0x06, 0x07},
                       4,
                       {{6, 16}, {7, 16}, {6, 17}, {7, 17}},
                       {6, 16}},
        // Page: the end of a page returns to the column start address on the same page.
        AddressingCase{"page_mode_wraps_within_the_page",
                       {0x20, 0x02, 0xB3, 0x0E, 0x17},
                       3,
                       {{3, 127}, {3, 126}},  // the third byte overwrote the first
                       {3, 127}},
        // B0–B7 and the column nibbles move the pointer in horizontal mode too, and the
        // pointer still wraps at the end of the column range into the next page.
        AddressingCase{"horizontal_honours_page_start_and_nibbles",
                       {0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07, 0xB2, 0x0E, 0x17},
                       3,
                       {{2, 126}, {2, 127}, {3, 0}},
                       {3, 1}},
        // Power-on state: page addressing from page 0, column 0.
        AddressingCase{"power_on_is_page_mode_at_origin", {}, 2, {{0, 0}, {0, 1}}, {0, 2}},
        // The range commands place the pointer at the start of their range.
        AddressingCase{"range_commands_move_the_pointer",
                       {0x20, 0x00, 0xB5, 0x03, 0x21, 0x40, 0x41, 0x22, 0x03, 0x03},
                       3,
                       {{3, 65}, {3, 64}},  // the third byte wrapped onto column 64
                       {3, 65}}),
    [](const testing::TestParamInfo<AddressingCase>& param) { return param.param.name; });

TEST(PanelTest, HorizontalFrameFillsAllMemoryAndWrapsToTheStart) {
  Panel panel;
  panel.write(Bytes{0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07}, false);
  Bytes frame(Panel::kColumns * Panel::kPages);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  panel.write(frame, true);
  for (int p = 0; p < Panel::kPages; ++p) {
    for (int c = 0; c < Panel::kColumns; ++c) {
      ASSERT_EQ(panel.memory(p, c), static_cast<std::uint8_t>((p * 128 + c) * 7));
    }
  }
  EXPECT_EQ(panel.pagePointer(), 0);
  EXPECT_EQ(panel.columnPointer(), 0);
}

// Every command takes exactly its arguments off the stream: arguments of 0xAF (display on)
// must not switch the display on, and the byte after them must.
struct LengthCase {
  std::uint8_t command;
  int arguments;
};

class CommandLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(CommandLengthTest, TakesItsArgumentsAndNoMore) {
  const LengthCase& c = GetParam();
  Panel panel;
  panel.write(c.command, false);
  for (int i = 0; i < c.arguments; ++i) {
    EXPECT_TRUE(panel.awaitingArguments());
    panel.write(0xAF, false);
  }
  EXPECT_FALSE(panel.awaitingArguments());
  EXPECT_FALSE(panel.registers().displayOn) << "an argument was taken for a command";
  panel.write(0xAF, false);
  EXPECT_TRUE(panel.registers().displayOn) << "the command took more than its arguments";
}

INSTANTIATE_TEST_SUITE_P(
    CommandSet, CommandLengthTest,
    testing::Values(
        // Fundamental.
        LengthCase{0x81, 1}, LengthCase{0xA4, 0}, LengthCase{0xA5, 0}, LengthCase{0xA6, 0},
        LengthCase{0xA7, 0}, LengthCase{0xAE, 0},
        // Scrolling.
        LengthCase{0x26, 6}, LengthCase{0x27, 6}, LengthCase{0x29, 5}, LengthCase{0x2A, 5},
        LengthCase{0x2E, 0}, LengthCase{0x2F, 0}, LengthCase{0xA3, 2},
        // Addressing.
        LengthCase{0x00, 0}, LengthCase{0x0F, 0}, LengthCase{0x10, 0}, LengthCase{0x1F, 0},
        LengthCase{0x20, 1}, LengthCase{0x21, 2}, LengthCase{0x22, 2}, LengthCase{0xB0, 0},
        LengthCase{0xB7, 0},
        // Hardware configuration.
        LengthCase{0x40, 0}, LengthCase{0x7F, 0}, LengthCase{0xA0, 0}, LengthCase{0xA1, 0},
        LengthCase{0xA8, 1}, LengthCase{0xC0, 0}, LengthCase{0xC8, 0}, LengthCase{0xD3, 1},
        LengthCase{0xDA, 1},
        // Timing, charge pump, advanced graphics, NOP.
        LengthCase{0xD5, 1}, LengthCase{0xD9, 1}, LengthCase{0xDB, 1}, LengthCase{0xE3, 0},
        LengthCase{0x8D, 1}, LengthCase{0x23, 1}, LengthCase{0xD6, 1},
        // Bytes the chip does not know are taken alone.
        LengthCase{0x2C, 0}, LengthCase{0xAD, 0}, LengthCase{0xB8, 0}, LengthCase{0xFF, 0}),
    [](const testing::TestParamInfo<LengthCase>& param) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      return std::string("cmd") + kHex[param.param.command >> 4] + kHex[param.param.command & 15];
    });

TEST(PanelTest, ArgumentsMayArriveInALaterTransfer) {
  Panel panel;
  panel.write(Bytes{0x21, 0x10}, false);
  EXPECT_TRUE(panel.awaitingArguments());
  panel.write(Bytes{0x20}, false);
  EXPECT_FALSE(panel.awaitingArguments());
  EXPECT_EQ(panel.registers().columnStart, 0x10);
  EXPECT_EQ(panel.registers().columnEnd, 0x20);
}

TEST(PanelTest, InvalidEntriesLeaveTheRegisterAsItWas) {
  Panel panel;
  panel.write(Bytes{0xA8, 0x0E, 0x20, 0x03}, false);  // multiplex 15, addressing mode 11b
  EXPECT_EQ(panel.registers().multiplex, 64);
  EXPECT_EQ(panel.registers().mode, AddressingMode::page);
  panel.write(Bytes{0xA8, 0x0F, 0x20, 0x01}, false);
  EXPECT_EQ(panel.registers().multiplex, 16);
  EXPECT_EQ(panel.registers().mode, AddressingMode::vertical);
}

TEST(PanelTest, ControlBytesSplitAnI2CMessageIntoCommandsAndData) {
  Panel panel;
  // Co=1 command AF; Co=1 D/C#=1 one data byte; Co=0 command stream A7 20 00 to the end.
  panel.writeI2C(Bytes{0x80, 0xAF, 0xC0, 0x5A, 0x00, 0xA7, 0x20, 0x00});
  EXPECT_TRUE(panel.registers().displayOn);
  EXPECT_EQ(panel.memory(0, 0), 0x5A);
  EXPECT_TRUE(panel.registers().inverse);
  EXPECT_EQ(panel.registers().mode, AddressingMode::horizontal);

  // Co=0 D/C#=1: everything after the control byte is data, even bytes that look like
  // control bytes or commands.
  panel.writeI2C(Bytes{0x40, 0x80, 0xAE, 0x00});
  EXPECT_TRUE(panel.registers().displayOn);
  EXPECT_EQ(panel.memory(0, 1), 0x80);
  EXPECT_EQ(panel.memory(0, 2), 0xAE);
  EXPECT_EQ(panel.memory(0, 3), 0x00);
}

TEST(PanelTest, ResetRestoresRegistersAndKeepsMemory) {
  Panel panel;
  panel.write(Bytes{0xAF, 0xA1, 0xC8, 0xA8, 0x1F, 0x20, 0x00, 0xB4}, false);
  panel.write(Bytes{0x42}, true);
  panel.write(Bytes{0x81}, false);  // left waiting for its argument
  panel.reset();
  EXPECT_FALSE(panel.registers().displayOn);
  EXPECT_FALSE(panel.registers().segmentRemap);
  EXPECT_FALSE(panel.registers().comRemap);
  EXPECT_EQ(panel.registers().multiplex, 64);
  EXPECT_EQ(panel.registers().mode, AddressingMode::page);
  EXPECT_FALSE(panel.awaitingArguments());
  EXPECT_EQ(panel.pagePointer(), 0);
  EXPECT_EQ(panel.memory(4, 0), 0x42);
}

}  // namespace
}  // namespace platform::host::virt
