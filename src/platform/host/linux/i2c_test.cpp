#include "platform/host/linux/i2c.h"

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>

#include "platform/host/linux/fake_kernel.h"

namespace platform::host::linux_ {
namespace {

using Bytes = std::vector<std::uint8_t>;

class I2CTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  std::shared_ptr<I2CBus> open(std::string_view name) {
    auto bus = openI2C(name);
    EXPECT_TRUE(bus.has_value()) << bus.error().message();
    return bus.value_or(nullptr);
  }

  FakeKernel kernel;
};

TEST_F(I2CTest, BusesGoByDeviceFileAliasAndNumber) {
  kernel.addI2CBus(20);
  kernel.addI2CBus(1);
  kernel.addDevEntry("i2c-x");
  kernel.addDevEntry("i2c-1a");
  kernel.addDevEntry("i2c-");
  kernel.addDevEntry("i2c-01");
  ASSERT_EQ(registerI2CBuses(kernel).kind, DriverOutcome::Kind::loaded);

  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"", "I2C1"},           {"1", "I2C1"},   {"I2C1", "I2C1"},
      {"/dev/i2c-1", "I2C1"}, {"20", "I2C20"}, {"/dev/i2c-20", "I2C20"},
  };
  for (const auto& c : cases) {
    auto bus = open(c.name);
    ASSERT_NE(bus, nullptr) << c.name;
    EXPECT_EQ(bus->String(), c.want) << c.name;
  }
  EXPECT_EQ(openI2C("i2c-1").error().message(),
            "unknown I²C bus \"i2c-1\" (this host has I2C1, I2C20)");
}

TEST_F(I2CTest, TxIsOneWriteMessageToTheAddress) {
  kernel.addI2CBus(1);
  ASSERT_EQ(registerI2CBuses(kernel).kind, DriverOutcome::Kind::loaded);
  auto bus = open("1");
  ASSERT_NE(bus, nullptr);
  auto funcs = kernel.ioctls(I2C_FUNCS);
  ASSERT_EQ(funcs.size(), 1u);
  EXPECT_EQ(funcs[0].path, "/dev/i2c-1");

  const Bytes cases[] = {{0x00, 0xAE}, {}, Bytes(129, 0x40)};
  for (const Bytes& w : cases) {
    ASSERT_TRUE(bus->Tx(0x3C, w).has_value());
    const FakeKernel::Ioctl& call = kernel.ioctls().back();
    EXPECT_EQ(call.path, "/dev/i2c-1");
    EXPECT_EQ(call.request, static_cast<unsigned long>(I2C_RDWR));
    EXPECT_EQ(call.argAs<i2c_rdwr_ioctl_data>().nmsgs, 1u);
    ASSERT_EQ(call.messages.size(), 1u);
    EXPECT_EQ(call.messages[0].addr, 0x3C);
    EXPECT_EQ(call.messages[0].flags, 0) << "a write, 7-bit address";
    EXPECT_EQ(call.messages[0].len, w.size());
    EXPECT_EQ(call.data, w);
  }
  EXPECT_EQ(kernel.ioctls(I2C_RDWR).size(), 3u);
}

TEST_F(I2CTest, TxErrorsNameTheBusAddressAndReason) {
  kernel.addI2CBus(1);
  auto bus = openI2CBus(kernel, 1);
  ASSERT_TRUE(bus.has_value());
  const struct {
    int err;
    const char* want;
  } cases[] = {
      {EREMOTEIO, "/dev/i2c-1: write to 0x3c: remote I/O error"},
      {ENXIO, "/dev/i2c-1: write to 0x3c: no such device or address"},
      {ETIMEDOUT, "/dev/i2c-1: write to 0x3c: connection timed out"},
  };
  for (const auto& c : cases) {
    kernel.failIoctl("/dev/i2c-1", I2C_RDWR, c.err);
    auto tx = (*bus)->Tx(0x3C, Bytes{0x00, 0xAE});
    ASSERT_FALSE(tx.has_value());
    EXPECT_EQ(tx.error().message(), c.want);
    EXPECT_EQ(tx.error().as<SysErrno>()->value, c.err);
  }
}

TEST_F(I2CTest, AddressesBeyondSevenBitsNeedAnAdapterThatTakesThem) {
  kernel.addI2CBus(1);
  kernel.addI2CBus(2, I2C_FUNC_I2C | I2C_FUNC_10BIT_ADDR);
  auto seven = openI2CBus(kernel, 1);
  auto ten = openI2CBus(kernel, 2);
  ASSERT_TRUE(seven && ten);

  auto refused = (*seven)->Tx(0x80, Bytes{1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "/dev/i2c-1: write to 0x80: address out of the bus's range");
  EXPECT_TRUE(kernel.ioctls(I2C_RDWR).empty()) << "nothing reaches the bus";

  ASSERT_TRUE((*ten)->Tx(0x3FF, Bytes{1}).has_value());
  ASSERT_EQ(kernel.ioctls(I2C_RDWR).size(), 1u);
  EXPECT_EQ(kernel.ioctls(I2C_RDWR)[0].messages[0].addr, 0x3FF);
  EXPECT_EQ(kernel.ioctls(I2C_RDWR)[0].messages[0].flags, I2C_M_TEN);
  EXPECT_FALSE((*ten)->Tx(0x400, Bytes{1}).has_value());
  EXPECT_FALSE((*ten)->Tx(0x3C, Bytes(70000, 0)).has_value());
  EXPECT_EQ(kernel.ioctls(I2C_RDWR).size(), 1u);
}

TEST_F(I2CTest, OpenFailuresLeaveNothingOpen) {
  kernel.addI2CBus(1);
  kernel.addI2CBus(2, 0x00080000 /* SMBus quick command only */);
  kernel.failOpen("/dev/i2c-1", EACCES);
  const struct {
    int number;
    const char* want;
  } cases[] = {
      {1, "open /dev/i2c-1: permission denied"},
      {2, "/dev/i2c-2: the adapter cannot make plain I²C transfers"},
      {3, "open /dev/i2c-3: no such file or directory"},
  };
  for (const auto& c : cases) {
    auto bus = openI2CBus(kernel, c.number);
    ASSERT_FALSE(bus.has_value());
    EXPECT_EQ(bus.error().message(), c.want);
  }
  EXPECT_TRUE(kernel.openPaths().empty());
}

TEST_F(I2CTest, NoBusesIsSkipped) {
  kernel.addGpioChip(0, "gpio-0", {});
  DriverOutcome outcome = registerI2CBuses(kernel);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::skipped);
  EXPECT_EQ(outcome.reason->message(), "no I²C bus in /dev");
}

}  // namespace
}  // namespace platform::host::linux_
