#include "ostrel/hardware/display/conn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/hardware/fake_host_for_test.h"
#include "ostrel/hardware/hardware.h"
#include "platform/host/driver.h"
#include "platform/log/log_capture_for_test.h"

namespace ostrel::hardware::display {
namespace {

using hardware::testing::FakeBoard;
using hardware::testing::Journal;
using Lines = std::vector<std::string>;

class ConnTest : public ::testing::Test {
 protected:
  FakeBoard board_;
};

TEST_F(ConnTest, I2CSendsTheControlByteAndTheBytesInOneWrite) {
  const platform::log::testing::LogCapture log;
  auto conn = OpenI2C("1", "3c");
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ(log.lines(), (Lines{
                             R"(level=debug msg="configure I²C bus" addr=3c name=1)",
                             R"(level=trace msg="opening I²C bus" addr=3c name=1)",
                             R"(level=trace msg="opened I²C bus \"I2C1\"" addr=3c name=1)",
                         }));

  const std::vector<std::uint8_t> page(128, 0xA5);
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0xAE}, true));
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0xB1, 0x05, 0x10}, true));
  ASSERT_TRUE((*conn)->Tx(page, false));
  ASSERT_TRUE((*conn)->Tx({}, false));
  ASSERT_TRUE((*conn)->Tx({}, true));
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0x01}, false));
  EXPECT_EQ(board_.journal, (Journal{
                                "open I2C1",
                                "I2C1 3c: 00 ae",
                                "I2C1 3c: 00 b1 05 10",
                                "I2C1 3c: 40 " + hardware::testing::hexBytes(page),
                                "I2C1 3c: 40",
                                "I2C1 3c: 00",
                                "I2C1 3c: 40 01",
                            }));

  const platform::Error nack("i2c: no device at 0x3c");
  board_.i2c->failure = nack;
  const platform::Status sent = (*conn)->Tx(std::vector<std::uint8_t>{0xAF}, true);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().same(nack));
}

TEST_F(ConnTest, I2CEmptyBusNameOpensTheLowestBus) {
  ASSERT_TRUE(OpenI2C("", "0x3D"));
  ASSERT_TRUE(OpenI2C("/dev/i2c-1", "3d"));
  EXPECT_EQ(board_.journal, (Journal{"open I2C1", "open I2C1"}));
}

TEST_F(ConnTest, I2CChecksTheAddressBeforeTouchingTheBus) {
  const platform::Error busy("device or resource busy");
  platform::host::registerI2C({"I2C3"}, 3,
                              [&]() -> platform::Result<std::shared_ptr<platform::host::I2CBus>> {
                                return platform::fail(busy);
                              });
  const platform::log::testing::LogCapture log;

  const auto badAddr = OpenI2C("9", "");
  ASSERT_FALSE(badAddr);
  EXPECT_EQ(badAddr.error().message(),
            R"(invalid address "": strconv.ParseUint: parsing "": invalid syntax)");
  EXPECT_EQ(log.lines(), (Lines{R"(level=debug msg="configure I²C bus" addr= name=9)"}));

  const auto unknown = OpenI2C("9", "3c");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message().starts_with(R"(invalid I²C bus "9": )"))
      << unknown.error().message();

  const auto refused = OpenI2C("I2C3", "3c");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), R"(invalid I²C bus "I2C3": device or resource busy)");
  EXPECT_TRUE(platform::is(refused.error(), busy));
  EXPECT_TRUE(board_.journal.empty());
}

TEST_F(ConnTest, SPIDrivesDataCommandBeforeEveryTransfer) {
  const platform::log::testing::LogCapture log;
  auto conn = OpenSPI("0", "GPIO25", "24", kDefaultSPIClock);
  ASSERT_TRUE(conn) << conn.error().message();
  const std::string fields = " name=0 pin_dc=24 pin_reset=GPIO25";
  EXPECT_EQ(log.lines(), (Lines{
                             R"(level=debug msg="configure SPI bus")" + fields,
                             R"(level=trace msg="opening SPI port")" + fields,
                             R"(level=trace msg="opened SPI port \"SPI0.0\"")" + fields,
                             R"(level=trace msg="connecting to SPI port")" + fields,
                         }));

  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0xB0, 0x00, 0x10}, true));
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0xAE}, true));
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0x01, 0x02}, false));
  ASSERT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0x03}, false));
  EXPECT_EQ(board_.journal, (Journal{
                                "open SPI0.0",
                                "SPI0.0 connect 10000000Hz mode 0 8 bits",
                                "GPIO24 low",
                                "SPI0.0 b0 00 10",
                                "GPIO24 low",
                                "SPI0.0 ae",
                                "GPIO24 high",
                                "SPI0.0 01 02",
                                "GPIO24 high",
                                "SPI0.0 03",
                            }));
}

TEST_F(ConnTest, SPIFailuresOfLineOrTransferAreReturnedUnchanged) {
  auto conn = OpenSPI("SPI0.0", "GPIO25", "GPIO24", kDefaultSPIClock);
  ASSERT_TRUE(conn) << conn.error().message();
  board_.journal.clear();

  const platform::Error lineBusy("gpio: line busy");
  board_.dc->failure = lineBusy;
  const platform::Status unsent = (*conn)->Tx(std::vector<std::uint8_t>{0xAE}, true);
  ASSERT_FALSE(unsent);
  EXPECT_TRUE(unsent.error().same(lineBusy));
  EXPECT_TRUE(board_.journal.empty());

  board_.dc->failure.reset();
  const platform::Error timeout("spi: timed out");
  board_.spi->conn->failure = timeout;
  const platform::Status lost = (*conn)->Tx(std::vector<std::uint8_t>{0xAE}, true);
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().same(timeout));
  EXPECT_EQ(board_.journal, (Journal{"GPIO24 low"}));
}

TEST_F(ConnTest, SPIWithoutDataCommandLineConnectsButCannotSend) {
  auto conn = OpenSPI("", "25", "", kDefaultSPIClock);
  ASSERT_TRUE(conn) << conn.error().message();
  const platform::Status sent = (*conn)->Tx(std::vector<std::uint8_t>{0xAE}, true);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "3-wire SPI mode is not implemented");
  EXPECT_EQ(board_.journal, (Journal{"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 9 bits"}));
}

TEST_F(ConnTest, SPIOpeningFailsAtTheFirstFaultInOrder) {
  const platform::Error refused("invalid argument");
  board_.spi->connectFailure = refused;
  const struct {
    std::string port, reset, dc;
    std::string error;
    Journal journal;
  } cases[] = {
      {"0", "", "GPIO24", R"(invalid reset pin "")", {}},
      {"0", "GPIO99", "GPIO98", R"(invalid reset pin "GPIO99")", {}},
      {"0", "gpio25", "", R"(invalid reset pin "gpio25")", {}},
      {"0", "GPIO25", "GPIO98", R"(invalid dc pin "GPIO98")", {}},
      {"0",
       "GPIO25",
       "GPIO24",
       R"(error connecting to SPI port "0": invalid argument)",
       {"open SPI0.0", "SPI0.0 connect 10000000Hz mode 0 8 bits", "SPI0.0 close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    board_.journal.clear();
    const auto conn = OpenSPI(c.port, c.reset, c.dc, kDefaultSPIClock);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().message(), c.error);
    EXPECT_EQ(board_.journal, c.journal);
  }

  const auto unknown = OpenSPI("SPI1.0", "GPIO25", "GPIO24", kDefaultSPIClock);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message().starts_with(R"(invalid SPI port "SPI1.0": )"))
      << unknown.error().message();

  const auto reset = OpenSPI("0", "GPIO99", "", kDefaultSPIClock);
  ASSERT_FALSE(reset);
  const PinNotFound* detail = reset.error().as<PinNotFound>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Alias, "reset");
  EXPECT_EQ(detail->Name, "GPIO99");
}

TEST_F(ConnTest, SPIConnectsWithTheGivenClock) {
  ASSERT_TRUE(OpenSPI("0", "GPIO25", "GPIO24", platform::text::Frequency::hertz(4'000'000)));
  EXPECT_EQ(board_.journal, (Journal{"open SPI0.0", "SPI0.0 connect 4000000Hz mode 0 8 bits"}));
}

TEST(ParseSPIClockTest, DefaultsToThePanelsRatingAndRefusesWhatIsNoClock) {
  using platform::text::Frequency;
  const struct {
    std::string text;
    std::optional<Frequency> clock;
    std::string error;
  } cases[] = {
      {"", Frequency::hertz(10'000'000), ""},
      {"8MHz", Frequency::hertz(8'000'000), ""},
      {"500k", Frequency::hertz(500'000), ""},
      {"1", Frequency::hertz(1), ""},
      {"fast", std::nullopt, R"(invalid frequency "fast": parse frequency "fast": not a number)"},
      {"10 MHz", std::nullopt,
       R"(invalid frequency "10 MHz": parse frequency "10 MHz": unknown unit " MHz")"},
      {"0", std::nullopt, R"(invalid frequency "0": not above zero)"},
      {"0MHz", std::nullopt, R"(invalid frequency "0MHz": not above zero)"},
      {"-8MHz", std::nullopt, R"(invalid frequency "-8MHz": not above zero)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto clock = ParseSPIClock(c.text);
    if (c.clock) {
      ASSERT_TRUE(clock) << clock.error().message();
      EXPECT_EQ(*clock, *c.clock);
    } else {
      ASSERT_FALSE(clock);
      EXPECT_EQ(clock.error().message(), c.error);
    }
  }
}

TEST(InvalidModeTest, QuotesTheMode) {
  EXPECT_EQ(InvalidMode("I2C").message(), R"(invalid display mode "I2C")");
  EXPECT_EQ(InvalidMode("").message(), R"(invalid display mode "")");
}

}  // namespace
}  // namespace ostrel::hardware::display
