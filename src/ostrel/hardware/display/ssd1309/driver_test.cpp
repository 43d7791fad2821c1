// The SSD1309's facts as its driver puts them on the bus: its own start-up sequence on either
// bus, without the SSD1306's charge pump, runs addressed as the SSD1306 addresses them, and
// the settings it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hardware/display/block_for_test.h"
#include "ostrel/hardware/display/ssd1309/driver.h"
#include "ostrel/hardware/fake_host_for_test.h"
#include "ostrel/pixel/pixel.h"

namespace ostrel::hardware::display::ssd1309 {
namespace {

using hardware::testing::FakeBoard;
using hardware::testing::hexWith;
using hardware::testing::Journal;
using testing::block;

// Unlocked; off; display offset, start line; segment re-map and scan upright; alternative COM
// pins; contrast 127; memory shown, normal; clock, pre-charge, VCOMH at their reset values; no
// scrolling; 64 rows; page addressing; on.
const std::string kStartUp =
    "fd 12 ae d3 00 40 a1 c8 da 12 81 7f a4 a6 d5 70 d9 22 db 34 2e a8 3f 20 02 af";

class SSD1309DriverTest : public ::testing::Test {
 protected:
  FakeBoard board_;
};

TEST_F(SSD1309DriverTest, StartsUpOnEitherBusWithoutAChargePump) {
  const struct {
    config::DisplayConfig block;
    Journal journal;
  } cases[] = {
      {block({{"type", "ssd1309"}, {"addr", "3d"}}), {"open I2C1", "I2C1 3d: 00 " + kStartUp}},
      {block({{"type", "ssd1309"}, {"mode", "spi"}, {"reset", "GPIO25"}, {"dc", "GPIO24"}}),
       {"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 8 bits", "GPIO24 low",
        "SPI0.0 " + kStartUp}},
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"size", "128x32"}, {"contrast", "200"}}),
       {"open I2C1", "I2C1 3c: 00 " + hexWith(kStartUp, {{11, "c8"}, {22, "1f"}})}},
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"flip", "true"}, {"offset", "0"}}),
       {"open I2C1", "I2C1 3c: 00 " + hexWith(kStartUp, {{6, "a0"}, {7, "c0"}})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal.back());
    board_.journal.clear();
    const auto display = newDriver(c.block);
    ASSERT_TRUE(display) << display.error().message();
    EXPECT_EQ((*display)->Type(), "ssd1309");
    EXPECT_EQ(board_.journal, c.journal);
    EXPECT_EQ(c.journal.back().find(" 8d "), std::string::npos);
  }
}

TEST_F(SSD1309DriverTest, AddressesEachRunByItsPageAndFirstColumn) {
  const struct {
    std::vector<pixel::Point> lit;
    Journal sent;
  } cases[] = {
      {{{0, 0}}, {"I2C1 3c: 00 b0 00 10", "I2C1 3c: 40 01"}},
      {{{127, 63}}, {"I2C1 3c: 00 b7 0f 17", "I2C1 3c: 40 80"}},
      {{{30, 8}, {60, 40}},
       {"I2C1 3c: 00 b1 0e 11", "I2C1 3c: 40 01", "I2C1 3c: 00 b5 0c 13", "I2C1 3c: 40 01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.front());
    const auto display = newDriver(block({{"type", "ssd1309"}, {"addr", "3c"}}));
    ASSERT_TRUE(display) << display.error().message();
    Display& d = **display;
    const pixel::VerticalLSB dark = pixel::NewVerticalLSB(d.Bounds());
    ASSERT_TRUE(d.Draw(d.Bounds(), dark, {0, 0}));
    board_.journal.clear();
    pixel::VerticalLSB frame = dark;
    for (const pixel::Point& p : c.lit) frame.SetBit(p.X, p.Y, true);
    ASSERT_TRUE(d.DrawChanges(frame));
    EXPECT_EQ(board_.journal, c.sent);
  }
}

TEST_F(SSD1309DriverTest, RefusesWhatTheChipCannotDriveBeforeSendingAnything) {
  const struct {
    config::DisplayConfig block;
    std::string error;
  } cases[] = {
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"size", "136x64"}}),
       "invalid width 136: expected a multiple of 8 from 8 to 128"},
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"size", "128x8"}}),
       "invalid height 8: expected a multiple of 8 from 16 to 64"},
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"offset", "2"}}),
       "invalid offset 2: expected 0 for an ssd1309"},
      {block({{"type", "ssd1309"}, {"addr", "3c"}, {"contrast", "-5"}}),
       "invalid contrast -5: expected 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    board_.journal.clear();
    const auto display = newDriver(c.block);
    ASSERT_FALSE(display);
    EXPECT_EQ(display.error().message(), c.error);
    for (const std::string& line : board_.journal) EXPECT_FALSE(line.starts_with("I2C1 3c:"));
  }
}

}  // namespace
}  // namespace ostrel::hardware::display::ssd1309
