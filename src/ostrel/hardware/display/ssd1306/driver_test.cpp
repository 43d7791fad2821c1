#include "ostrel/hardware/display/ssd1306/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hardware/display/block_for_test.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/hardware/fake_host_for_test.h"
#include "platform/log/log_capture_for_test.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

using hardware::testing::FakeBoard;
using hardware::testing::Journal;
using testing::block;

const std::string kInit =
    "ae d3 00 40 a1 c8 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 3f 20 00 21 00 7f 22 00 "
    "07 af";
const std::string kInitTurned =
    "ae d3 00 40 a0 c0 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 3f 20 00 21 00 7f 22 00 "
    "07 af";
const std::string kInit128x32 =
    "ae d3 00 40 a1 c8 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 1f 20 00 21 00 7f 22 00 "
    "03 af";

class SSD1306DriverTest : public ::testing::Test {
 protected:
  FakeBoard board_;
};

TEST_F(SSD1306DriverTest, LoadsPanelsOnEitherBus) {
  const struct {
    config::DisplayConfig block;
    Journal journal;
    Point size;
  } cases[] = {
      {block({{"type", "ssd1306"}, {"addr", "3c"}}),
       {"open I2C1", "I2C1 3c: 00 " + kInit},
       {128, 64}},
      {block({{"type", "ssd1306"},
              {"mode", "i2c"},
              {"bus", "1"},
              {"addr", "0x3D"},
              {"rotate", "flip"}}),
       {"open I2C1", "I2C1 3d: 00 " + kInitTurned},
       {128, 64}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"flip", "true"}}),
       {"open I2C1", "I2C1 3c: 00 " + kInitTurned},
       {128, 64}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"rotate", "90"}}),
       {"open I2C1", "I2C1 3c: 00 " + kInit},
       {128, 64}},
      {block({{"type", "ssd1306"},
              {"mode", "spi"},
              {"size", "128x32"},
              {"reset", "GPIO25"},
              {"dc", "GPIO24"},
              {"port", "0"}}),
       {"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 8 bits", "GPIO24 low",
        "SPI0.0 " + kInit128x32},
       {128, 32}},
      {block({{"type", "ssd1306"},
              {"mode", "spi"},
              {"frequency", "8MHz"},
              {"reset", "GPIO25"},
              {"dc", "GPIO24"}}),
       {"open SPI0.0", "SPI0.0 connect 8000000Hz mode 0 8 bits", "GPIO24 low", "SPI0.0 " + kInit},
       {128, 64}},
      // A contrast takes the place of the sequence's own; an offset of 0 is the SSD1306's.
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"contrast", "16"}, {"offset", "0"}}),
       {"open I2C1", "I2C1 3c: 00 " + std::string(kInit).replace(27, 2, "10")},
       {128, 64}},
      // I²C runs at the bus's own speed; the setting is for SPI.
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"frequency", "fast"}}),
       {"open I2C1", "I2C1 3c: 00 " + kInit},
       {128, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal.back());
    board_.journal.clear();
    const auto display = Load(c.block);
    ASSERT_TRUE(display) << display.error().message();
    EXPECT_EQ((*display)->Type(), "ssd1306");
    EXPECT_EQ((*display)->Size(), c.size);
    EXPECT_EQ(board_.journal, c.journal);
  }
}

TEST_F(SSD1306DriverTest, FailsWithTheFirstFaultAndNoDisplay) {
  const struct {
    config::DisplayConfig block;
    std::string error;
    Journal journal;
  } cases[] = {
      {block({{"type", "SSD1306"}, {"addr", "3c"}}), R"(display driver "SSD1306" is unknown)", {}},
      {block({{"type", "ssd1306"}, {"mode", "I2C"}, {"addr", "3c"}}),
       R"(invalid display mode "I2C")",
       {}},
      {block({{"type", "ssd1306"}, {"mode", "i2c"}, {"size", "128X64"}, {"addr", "3c"}}),
       "incorrect size specifier \"128X64\": expected `widthxheight`",
       {}},
      {block({{"type", "ssd1306"}, {"mode", "spi"}, {"bl", "GPIO99"}}),
       R"(invalid pin "GPIO99")",
       {}},
      {block({{"type", "ssd1306"}}),
       R"(invalid address "": strconv.ParseUint: parsing "": invalid syntax)",
       {}},
      {block({{"type", "ssd1306"}, {"mode", "spi"}, {"reset", "GPIO25"}, {"dc", "GPIO98"}}),
       R"(invalid dc pin "GPIO98")",
       {}},
      // The clock is read before any pin or port.
      {block({{"type", "ssd1306"}, {"mode", "spi"}, {"frequency", "0"}, {"dc", "GPIO98"}}),
       R"(invalid frequency "0": not above zero)",
       {}},
      {block({{"type", "ssd1306"}, {"size", "130x72"}, {"addr", "3c"}}),
       "invalid width 130",
       {"open I2C1"}},
      {block({{"type", "ssd1306"}, {"size", "x72"}, {"addr", "3c"}}),
       "invalid height 72",
       {"open I2C1"}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"offset", "2"}}),
       "invalid offset 2: expected 0 for an ssd1306",
       {"open I2C1"}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"contrast", "300"}}),
       "invalid contrast 300: expected 0 to 255",
       {}},
      // Without a data/command line the panel fails at its first transfer, the initialisation.
      {block({{"type", "ssd1306"}, {"mode", "spi"}, {"reset", "GPIO25"}}),
       "3-wire SPI mode is not implemented",
       {"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 9 bits"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    board_.journal.clear();
    const auto display = Load(c.block);
    ASSERT_FALSE(display);
    EXPECT_EQ(display.error().message(), c.error);
    EXPECT_EQ(board_.journal, c.journal);
  }
}

TEST_F(SSD1306DriverTest, AQuarterTurnIsDrawnUnrotatedWithOneWarning) {
  const std::string warning =
      R"(level=warning msg="rotation is not supported; the panel is drawn unrotated" )";
  const struct {
    config::DisplayConfig block;
    std::vector<std::string> lines;
  } cases[] = {
      {block({{"type", "ssd1306"}, {"bus", "1"}, {"addr", "3c"}, {"rotate", "90"}}),
       {warning + R"(addr=3c bus=1 rotate="90°" type=ssd1306)"}},
      {block({{"type", "ssd1306"}, {"addr", "3d"}, {"rotate", "ccw"}}),
       {warning + R"(addr=3d bus= rotate="270°" type=ssd1306)"}},
      {block({{"type", "ssd1306"},
              {"mode", "spi"},
              {"port", "SPI0.0"},
              {"reset", "GPIO25"},
              {"dc", "GPIO24"},
              {"rotate", "right"}}),
       {warning + R"(port=SPI0.0 rotate="90°" type=ssd1306)"}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}, {"rotate", "180"}}), {}},
      {block({{"type", "ssd1306"}, {"addr", "3c"}}), {}},
      // A panel that fails to load says nothing of its rotation.
      {block({{"type", "ssd1306"}, {"size", "130x64"}, {"addr", "3c"}, {"rotate", "90"}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block.Rotate + " " + c.block.Address + c.block.Port);
    const platform::log::testing::LogCapture log;
    (void)Load(c.block);
    EXPECT_EQ(log.lines("level=warning"), c.lines);
  }
}

TEST_F(SSD1306DriverTest, BusErrorsAreReturnedUnchanged) {
  const platform::Error nack("i2c: no device at 0x3c");
  board_.i2c->failure = nack;
  const auto display = newDriver(block({{"type", "ssd1306"}, {"addr", "3c"}}));
  ASSERT_FALSE(display);
  EXPECT_TRUE(display.error().same(nack));
}

}  // namespace
}  // namespace ostrel::hardware::display::ssd1306
