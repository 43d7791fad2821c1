// The chips beside the SSD1306: the same bytes as the SH1106 and the SSD1309 take them, and
// what their modules' glass shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/virtual/glass.h"
#include "platform/host/virtual/panel.h"

namespace platform::host::virt {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Module kSSD1306{Chip::ssd1306};
const Module kSSD1309{Chip::ssd1309};
const Module kSH1106{Chip::sh1106, 2};

// One command stream sent to each chip, and what each made of it.
TEST(ChipsTest, EachChipDecodesTheCommandsItKnowsAndTakesTheRestAsSingleBytes) {
  const struct {
    const char* name;
    Module module;
    Bytes commands;
    std::function<void(const Panel&)> check;
  } cases[] = {
      // The SSD1306's column range is no command to the SH1106: 21 is ignored, 00 sets the
      // column's low nibble and 7F the start line.
      {"column range on the SSD1306",
       kSSD1306,
       {0x21, 0x00, 0x7F},
       [](const Panel& p) {
         EXPECT_EQ(p.registers().columnEnd, 127);
         EXPECT_EQ(p.registers().startLine, 0);
       }},
      {"column range on the SH1106",
       kSH1106,
       {0x21, 0x00, 0x7F},
       [](const Panel& p) { EXPECT_EQ(p.registers().startLine, 63); }},
      // Horizontal addressing is no command to the SH1106: 20 is ignored, 00 a column nibble.
      {"addressing mode on the SSD1306",
       kSSD1306,
       {0x20, 0x00},
       [](const Panel& p) { EXPECT_EQ(p.registers().mode, AddressingMode::horizontal); }},
      {"addressing mode on the SH1106",
       kSH1106,
       {0x20, 0x00},
       [](const Panel& p) { EXPECT_EQ(p.registers().mode, AddressingMode::page); }},
      // The charge pump is the SSD1306's alone; to the others 14 is the column's high nibble.
      {"charge pump on the SSD1306",
       kSSD1306,
       {0x8D, 0x14},
       [](const Panel& p) {
         EXPECT_TRUE(p.registers().chargePump);
         EXPECT_EQ(p.columnPointer(), 0);
       }},
      {"charge pump on the SSD1309",
       kSSD1309,
       {0x8D, 0x14},
       [](const Panel& p) {
         EXPECT_FALSE(p.registers().chargePump);
         EXPECT_EQ(p.columnPointer(), 0x40);
       }},
      {"charge pump on the SH1106",
       kSH1106,
       {0x8D, 0x14},
       [](const Panel& p) { EXPECT_EQ(p.columnPointer(), 0x40); }},
      // The SH1106's own: DC-DC off, pump voltage, a high nibble of four bits, any multiplex
      // ratio from 1 and scan directions C0–CF.
      {"the SH1106's own commands",
       kSH1106,
       {0xAD, 0x8A, 0x33, 0x18, 0x01, 0xA8, 0x07, 0xCF},
       [](const Panel& p) {
         EXPECT_FALSE(p.registers().dcdc);
         EXPECT_EQ(p.columnPointer(), 0x81);
         EXPECT_EQ(p.registers().multiplex, 8);
         EXPECT_TRUE(p.registers().comRemap);
       }},
      {"the same bytes on the SSD1306",
       kSSD1306,
       {0xAD, 0x8A, 0x33, 0x18, 0x01, 0xA8, 0x07, 0xCF},
       [](const Panel& p) {
         EXPECT_TRUE(p.registers().dcdc);
         EXPECT_EQ(p.columnPointer(), 0x01);      // 0x18 is three bits there: column 0x00 + 1
         EXPECT_EQ(p.registers().multiplex, 64);  // a ratio of 8 is an invalid entry
         EXPECT_FALSE(p.registers().comRemap);
       }},
      // Locked, the SSD1309 hears nothing but FD: the display stays off until it is unlocked.
      {"locked SSD1309",
       kSSD1309,
       {0xFD, 0x16, 0xAF, 0x81, 0x10},
       [](const Panel& p) {
         EXPECT_TRUE(p.registers().locked);
         EXPECT_FALSE(p.registers().displayOn);
         EXPECT_EQ(p.registers().contrast, 0x7F);
       }},
      {"unlocked SSD1309",
       kSSD1309,
       {0xFD, 0x16, 0xFD, 0x12, 0xAF, 0x81, 0x10},
       [](const Panel& p) {
         EXPECT_TRUE(p.registers().displayOn);
         EXPECT_EQ(p.registers().contrast, 0x10);
       }},
      {"lock on the SSD1306",
       kSSD1306,
       {0xFD, 0x16, 0xAF},
       [](const Panel& p) {
         EXPECT_FALSE(p.registers().locked);
         EXPECT_TRUE(p.registers().displayOn);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel(c.module);
    panel.write(c.commands, false);
    EXPECT_FALSE(panel.awaitingArguments());
    c.check(panel);
  }
}

TEST(ChipsTest, TheSH1106CountsColumnsPastItsMemoryAndNeverChangesPage) {
  Panel panel(kSH1106);
  EXPECT_EQ(panel.columns(), 132);
  panel.write(Bytes{0xB3, 0x02, 0x18}, false);  // page 3, column 130
  panel.write(Bytes{1, 2, 3, 4}, true);
  EXPECT_EQ(panel.memory(3, 130), 1);
  EXPECT_EQ(panel.memory(3, 131), 2);
  // 3 and 4 landed nowhere: not on the next page, not at the start of this one.
  EXPECT_EQ(panel.memory(4, 0), 0);
  EXPECT_EQ(panel.memory(3, 0), 0);
  EXPECT_EQ(panel.pagePointer(), 3);
  EXPECT_EQ(panel.columnPointer(), 134);

  // Read-modify-write: the column goes back to where it began when it ends.
  panel.write(Bytes{0x05, 0x10, 0xE0}, false);
  panel.write(Bytes{7, 7, 7}, true);
  panel.write(Bytes{0xEE}, false);
  EXPECT_EQ(panel.columnPointer(), 5);
}

// A lit pattern at every memory column of page 0, row 0, so that the glass says which column
// each of its columns shows.
// The memory column each glass column shows, found by lighting one memory column at a time.
std::vector<int> columnsShown(const Module& module, const Bytes& setup) {
  const int columns = Panel(module).columns();
  const int width = visiblePicture([&] {
                      Panel p(module);
                      p.write(setup, false);
                      return p;
                    }())
                        .width();
  std::vector<int> shown(static_cast<std::size_t>(width), -1);
  for (int c = 0; c < columns; ++c) {
    Panel one(module);
    one.write(setup, false);
    one.write(Bytes{0xB0, static_cast<std::uint8_t>(c & 0x0F),
                    static_cast<std::uint8_t>(0x10 | (c >> 4))},
              false);
    one.write(std::uint8_t{0x01}, true);
    const Picture glass = visiblePicture(one);
    for (int x = 0; x < width; ++x) {
      if (glass.lit(x, 0)) shown[static_cast<std::size_t>(x)] = c;
    }
  }
  return shown;
}

TEST(ChipsTest, EachModulesGlassShowsItsOwnColumns) {
  const Bytes upright{0xA1, 0xC8, 0xAF};
  const Bytes mirrored{0xA0, 0xC8, 0xAF};
  const auto range = [](int from, int step) {
    std::vector<int> out;
    for (int i = 0; i < 128; ++i) out.push_back(from + step * i);
    return out;
  };
  const struct {
    const char* name;
    Module module;
    Bytes setup;
    std::vector<int> columns;
  } cases[] = {
      {"SH1106 at column 2", kSH1106, upright, range(2, 1)},
      {"SH1106 at column 2, mirrored", kSH1106, mirrored, range(129, -1)},
      {"SH1106 at column 0", {Chip::sh1106, 0}, upright, range(0, 1)},
      {"SH1106 at column 0, mirrored", {Chip::sh1106, 0}, mirrored, range(131, -1)},
      // The SSD1309's glass is its 128 columns, whatever column range a host sets.
      {"SSD1309 with a narrow range", kSSD1309, {0xA1, 0xC8, 0x21, 0x00, 0x5F, 0xAF}, range(0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columnsShown(c.module, c.setup), c.columns);
  }
}

TEST(ChipsTest, AnSH1106WithItsConverterOffShowsNothing) {
  Panel panel(kSH1106);
  panel.write(Bytes{0xA5, 0xAF}, false);  // every pixel lit
  EXPECT_EQ(visiblePicture(panel).text().find('.'), std::string::npos);
  panel.write(Bytes{0xAD, 0x8A}, false);
  EXPECT_EQ(visiblePicture(panel), Picture(128, 64));
  // Powered up, it is off and dark like the others, and as wide as its glass.
  EXPECT_EQ(visiblePicture(Panel(kSH1106)), Picture(128, 64));
  EXPECT_EQ(visiblePicture(Panel(kSSD1309)), Picture(128, 64));
}

}  // namespace
}  // namespace platform::host::virt
