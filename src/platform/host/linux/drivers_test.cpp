#include "platform/host/linux/drivers.h"

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>

#include <cerrno>

#include "platform/host/host.h"
#include "platform/host/linux/fake_kernel.h"

namespace platform::host::linux_ {
namespace {

class DriversTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  Result<InitReport> init() {
    for (Driver& d : drivers(kernel)) registerDriver(std::move(d));
    return Init();
  }

  static std::vector<std::string> texts(const std::vector<DriverFailure>& list) {
    std::vector<std::string> out;
    for (const DriverFailure& f : list) out.push_back(f.text());
    return out;
  }

  FakeKernel kernel;
};

TEST_F(DriversTest, APi4ComesUpWithItsHeaderBusAndPorts) {
  kernel.addFile("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
  kernel.addGpioChip(0, "pinctrl-bcm2711", std::vector<std::string>(58));
  kernel.addI2CBus(1);
  kernel.addSPIPort(0, 0);
  kernel.addSPIPort(0, 1);

  auto report = init();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->loaded, (std::vector<std::string>{"rpi", "gpiochip", "i2c-dev", "spidev"}));
  EXPECT_TRUE(report->skipped.empty());
  EXPECT_TRUE(report->failed.empty());

  ASSERT_NE(pinByName("P1_22"), nullptr) << "the board was known before the chips were named";
  EXPECT_EQ(pinByName("P1_22")->Name(), "GPIO25");
  auto bus = openI2C("");
  ASSERT_TRUE(bus.has_value());
  EXPECT_EQ((*bus)->String(), "I2C1");
  ASSERT_TRUE((*bus)->Tx(0x3C, std::vector<std::uint8_t>{0x00, 0xAF}).has_value());
  EXPECT_EQ(kernel.ioctls(I2C_RDWR).size(), 1u);
  auto port = openSPI("");
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ((*port)->String(), "SPI0.0");
}

TEST_F(DriversTest, AMachineWithoutDevicesSkipsEveryDriver) {
  auto report = init();
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->loaded.empty());
  EXPECT_EQ(
      texts(report->skipped),
      (std::vector<std::string>{"rpi: not a Raspberry Pi: /proc/device-tree/model is missing",
                                "gpiochip: no GPIO chip in /dev", "i2c-dev: no I²C bus in /dev",
                                "spidev: no SPI port in /dev"}));
  EXPECT_TRUE(report->failed.empty());
}

TEST_F(DriversTest, AFailingDriverIsReportedWithItsError) {
  kernel.addGpioChip(0, "gpio-0", {"LED"});
  kernel.failOpen("/dev/gpiochip0", EACCES);
  auto report = init();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(texts(report->failed),
            (std::vector<std::string>{"gpiochip: open /dev/gpiochip0: permission denied"}));
  ASSERT_TRUE(report->failed[0].error.has_value());
  EXPECT_EQ(report->failed[0].error->as<SysErrno>()->value, EACCES);
  EXPECT_EQ(report->skipped.size(), 3u);
}

}  // namespace
}  // namespace platform::host::linux_
