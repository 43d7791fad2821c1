// The SH1106's facts as its driver puts them on the bus: the start-up sequence on either bus,
// the addressing of changed runs at the glass's column offset, and the settings it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hardware/display/block_for_test.h"
#include "ostrel/hardware/display/sh1106/driver.h"
#include "ostrel/hardware/fake_host_for_test.h"
#include "ostrel/pixel/pixel.h"

namespace ostrel::hardware::display::sh1106 {
namespace {

using hardware::testing::FakeBoard;
using hardware::testing::hexWith;
using hardware::testing::Journal;
using testing::block;

// Off; display offset, start line; segment re-map and scan upright; alternative pads;
// contrast 128; memory shown, normal; clock; DC-DC on; pump 8.0 V; pre-charge; VCOM; 64 rows;
// on.
const std::string kStartUp =
    "ae d3 00 40 a1 c8 da 12 81 80 a4 a6 d5 50 ad 8b 32 d9 22 db 35 a8 3f af";

class SH1106DriverTest : public ::testing::Test {
 protected:
  FakeBoard board_;
};

TEST_F(SH1106DriverTest, StartsUpOnEitherBus) {
  const struct {
    config::DisplayConfig block;
    Journal journal;
  } cases[] = {
      {block({{"type", "sh1106"}, {"addr", "3c"}}), {"open I2C1", "I2C1 3c: 00 " + kStartUp}},
      {block({{"type", "sh1106"}, {"mode", "spi"}, {"reset", "GPIO25"}, {"dc", "GPIO24"}}),
       {"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 8 bits", "GPIO24 low",
        "SPI0.0 " + kStartUp}},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"size", "128x32"}, {"contrast", "0"}}),
       {"open I2C1", "I2C1 3c: 00 " + hexWith(kStartUp, {{9, "00"}, {22, "1f"}})}},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"rotate", "180"}, {"contrast", "255"}}),
       {"open I2C1", "I2C1 3c: 00 " + hexWith(kStartUp, {{4, "a0"}, {5, "c0"}, {9, "ff"}})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal.back());
    board_.journal.clear();
    const auto display = newDriver(c.block);
    ASSERT_TRUE(display) << display.error().message();
    EXPECT_EQ((*display)->Type(), "sh1106");
    EXPECT_EQ(board_.journal, c.journal);
  }
}

// A run goes to its page with the glass's first column added; mirrored, the glass's columns
// run the other way, so a glass at columns 0–127 is drawn at 4–131.
TEST_F(SH1106DriverTest, AddressesEachRunAtTheGlassesColumns) {
  const struct {
    const char* name;
    config::DisplayConfig block;
    std::vector<pixel::Point> lit;
    Journal sent;
  } cases[] = {
      {"first page, first column, default offset",
       block({{"type", "sh1106"}, {"addr", "3c"}}),
       {{0, 0}},
       {"I2C1 3c: 00 b0 02 10", "I2C1 3c: 40 01"}},
      {"last page, last column",
       block({{"type", "sh1106"}, {"addr", "3c"}}),
       {{127, 63}},
       {"I2C1 3c: 00 b7 01 18", "I2C1 3c: 40 80"}},
      {"two runs apart, each with its columns",
       block({{"type", "sh1106"}, {"addr", "3c"}}),
       {{30, 8}, {31, 17}, {60, 40}},
       {"I2C1 3c: 00 b1 00 12", "I2C1 3c: 40 01 00", "I2C1 3c: 00 b2 00 12", "I2C1 3c: 40 00 02",
        "I2C1 3c: 00 b5 0e 13", "I2C1 3c: 40 01"}},
      {"offset 0",
       block({{"type", "sh1106"}, {"addr", "3c"}, {"offset", "0"}}),
       {{16, 0}},
       {"I2C1 3c: 00 b0 00 11", "I2C1 3c: 40 01"}},
      {"offset 0 mirrored",
       block({{"type", "sh1106"}, {"addr", "3c"}, {"offset", "0"}, {"flip", "true"}}),
       {{0, 0}},
       {"I2C1 3c: 00 b0 04 10", "I2C1 3c: 40 01"}},
      {"a narrow glass at its offset",
       block({{"type", "sh1106"}, {"addr", "3c"}, {"size", "64x32"}, {"offset", "34"}}),
       {{63, 31}},
       {"I2C1 3c: 00 b3 01 16", "I2C1 3c: 40 80"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto display = newDriver(c.block);
    ASSERT_TRUE(display) << display.error().message();
    Display& d = **display;
    const pixel::VerticalLSB dark = pixel::NewVerticalLSB(d.Bounds());
    ASSERT_TRUE(d.Draw(d.Bounds(), dark, {0, 0}));  // the first picture goes whole
    board_.journal.clear();
    pixel::VerticalLSB frame = dark;
    for (const pixel::Point& p : c.lit) frame.SetBit(p.X, p.Y, true);
    ASSERT_TRUE(d.DrawChanges(frame));
    EXPECT_EQ(board_.journal, c.sent);
  }
}

TEST_F(SH1106DriverTest, RefusesWhatTheChipCannotDriveBeforeSendingAnything) {
  const struct {
    config::DisplayConfig block;
    std::string error;
  } cases[] = {
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"size", "132x64"}}),
       "invalid width 132: expected a multiple of 8 from 8 to 128"},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"size", "128x72"}}),
       "invalid height 72: expected a multiple of 8 from 8 to 64"},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"offset", "5"}}),
       "invalid offset 5: expected 0 to 4 for a width of 128"},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"offset", "-1"}}),
       "invalid offset -1: expected 0 to 4 for a width of 128"},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"size", "64x32"}, {"offset", "69"}}),
       "invalid offset 69: expected 0 to 68 for a width of 64"},
      {block({{"type", "sh1106"}, {"addr", "3c"}, {"contrast", "256"}}),
       "invalid contrast 256: expected 0 to 255"},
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
}  // namespace ostrel::hardware::display::sh1106
