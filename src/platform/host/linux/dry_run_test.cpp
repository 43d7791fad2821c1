#include "platform/host/linux/dry_run.h"

#include <gtest/gtest.h>
#include <linux/gpio.h>

#include <set>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/linux/drivers.h"
#include "platform/host/linux/fake_kernel.h"

namespace platform::host::linux_ {
namespace {

class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  static Result<InitReport> initOver(Sys& sys) {
    for (Driver& d : drivers(sys)) registerDriver(std::move(d));
    return Init();
  }

  // Drives a pin and sends on a bus and a port, as a panel's driver does when it starts.
  static void useEverything() {
    Pin* dc = pinByName("P1_18");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->Name(), "GPIO24");
    EXPECT_TRUE(dc->Out(Level::High));
    EXPECT_TRUE(dc->Out(Level::Low));
    auto bus = openI2C("1");
    ASSERT_TRUE(bus) << bus.error().message();
    EXPECT_EQ((*bus)->String(), "I2C1");
    EXPECT_TRUE((*bus)->Tx(0x3C, std::vector<std::uint8_t>{0x00, 0xAF}));
    // Beyond seven bits, as an adapter that cannot address them refuses.
    EXPECT_FALSE((*bus)->Tx(0x1FF, std::vector<std::uint8_t>{0x00}));
    auto port = openSPI("SPI0.0");
    ASSERT_TRUE(port) << port.error().message();
    auto conn = (*port)->Connect(Frequency::hertz(10'000'000), 0, 8);
    ASSERT_TRUE(conn) << conn.error().message();
    EXPECT_TRUE((*conn)->Tx(std::vector<std::uint8_t>{0xAF}));
    EXPECT_TRUE((*port)->Close());
  }

  // Outlive what the drivers registered, which TearDown forgets.
  FakeKernel board;
  PaperPi paper;
  DryKernel dryBoard{board};
  DryKernel dryPaper{paper};
};

TEST_F(DryRunTest, TheBoardsOwnDevicesAreNamedButNeverActedOn) {
  board.addFile("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
  std::vector<std::string> lineNames(58);
  lineNames[2] = "SDA1";
  board.addGpioChip(0, "pinctrl-bcm2711", lineNames);
  board.addI2CBus(1);
  board.addSPIPort(0, 0);
  const Result<InitReport> report = initOver(dryBoard);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->loaded, (std::vector<std::string>{"rpi", "gpiochip", "i2c-dev", "spidev"}));
  // Every name the drivers give on the board itself, the kernel's line names too.
  EXPECT_NE(pinByName("GPIO57"), nullptr);
  EXPECT_EQ(pinByName("SDA1"), pinByName("GPIO2"));
  EXPECT_EQ(openSPI("SPI0.1").error().message(),
            "unknown SPI port \"SPI0.1\" (this host has SPI0.0)");

  useEverything();
  // The board was read, never written: only its descriptions were asked for, and no bus,
  // port or line was opened on it.
  for (const FakeKernel::Ioctl& call : board.ioctls()) {
    EXPECT_TRUE(call.request == GPIO_GET_CHIPINFO_IOCTL ||
                call.request == GPIO_V2_GET_LINEINFO_IOCTL)
        << call.path << " " << call.request;
  }
  EXPECT_EQ(board.openPaths(), (std::multiset<std::string>{"/dev/gpiochip0"}));
}

TEST_F(DryRunTest, APaperPiHasTheHeadersLinesBusOneAndTwoPorts) {
  const Result<InitReport> report = initOver(dryPaper);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->loaded, (std::vector<std::string>{"rpi", "gpiochip", "i2c-dev", "spidev"}));
  for (const char* name : {"GPIO0", "27", "P1_3", "P1_40", "GPIO8"}) {
    EXPECT_NE(pinByName(name), nullptr) << name;
  }
  for (const char* name : {"GPIO28", "P1_1", "P1_41", "gpio24", "GPIO 24"}) {
    EXPECT_EQ(pinByName(name), nullptr) << name;
  }
  EXPECT_EQ(openI2C("0").error().message(), "unknown I²C bus \"0\" (this host has I2C1)");
  EXPECT_EQ(openSPI("SPI0.2").error().message(),
            "unknown SPI port \"SPI0.2\" (this host has SPI0.0, SPI0.1)");
  useEverything();
}

}  // namespace
}  // namespace platform::host::linux_
