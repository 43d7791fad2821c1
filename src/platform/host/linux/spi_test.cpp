#include "platform/host/linux/spi.h"

#include <gtest/gtest.h>
#include <linux/spi/spidev.h>

#include <cerrno>

#include "platform/host/linux/fake_kernel.h"

namespace platform::host::linux_ {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetForTest();
    kernel.addSPIPort(0, 1);
    kernel.addSPIPort(1, 0);
    kernel.addSPIPort(0, 0);
  }
  void TearDown() override { resetForTest(); }

  std::shared_ptr<SPIPort> port0() {
    auto port = openSPIPort(kernel, 0, 0);
    EXPECT_TRUE(port.has_value());
    return port.value_or(nullptr);
  }

  FakeKernel kernel;
};

TEST_F(SPITest, PortsGoByDeviceFileAliasAndBusNumberForChipSelectZero) {
  ASSERT_EQ(registerSPIPorts(kernel).kind, DriverOutcome::Kind::loaded);
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"", "SPI0.0"},
      {"0", "SPI0.0"},
      {"SPI0.0", "SPI0.0"},
      {"/dev/spidev0.0", "SPI0.0"},
      {"SPI0.1", "SPI0.1"},
      {"/dev/spidev0.1", "SPI0.1"},
      {"1", "SPI1.0"},
      {"0.1", "unknown SPI port \"0.1\" (this host has SPI0.0, SPI0.1, SPI1.0)"},
  };
  for (const auto& c : cases) {
    auto port = openSPI(c.name);
    EXPECT_EQ(port ? (*port)->String() : port.error().message(), c.want) << c.name;
  }
}

TEST_F(SPITest, ConnectSetsModeBitsAndSpeedThenEachTxIsOneWriteTransfer) {
  auto port = port0();
  auto conn = port->Connect(Frequency::hertz(100'000'000), 0, 8);
  ASSERT_TRUE(conn.has_value()) << conn.error().message();

  const auto& calls = kernel.ioctls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& c : calls) EXPECT_EQ(c.path, "/dev/spidev0.0");
  EXPECT_EQ(calls[0].request, SPI_IOC_WR_MODE);
  EXPECT_EQ(calls[0].argAs<std::uint8_t>(), SPI_MODE_0);
  EXPECT_EQ(calls[1].request, SPI_IOC_WR_BITS_PER_WORD);
  EXPECT_EQ(calls[1].argAs<std::uint8_t>(), 8);
  EXPECT_EQ(calls[2].request, SPI_IOC_WR_MAX_SPEED_HZ);
  EXPECT_EQ(calls[2].argAs<std::uint32_t>(), 100'000'000u);

  const Bytes w = {0xAE, 0xD5, 0x80};
  ASSERT_TRUE((*conn)->Tx(w).has_value());
  auto transfers = kernel.ioctls(SPI_IOC_MESSAGE(1));
  ASSERT_EQ(transfers.size(), 1u);
  ASSERT_EQ(transfers[0].arg.size(), sizeof(spi_ioc_transfer));
  const auto t = transfers[0].argAs<spi_ioc_transfer>();
  EXPECT_EQ(t.tx_buf, reinterpret_cast<std::uintptr_t>(w.data()));
  EXPECT_EQ(t.rx_buf, 0u) << "write only";
  EXPECT_EQ(t.len, 3u);
  EXPECT_EQ(t.speed_hz, 0u) << "the port's maximum";
  EXPECT_EQ(t.bits_per_word, 0) << "the port's word size";
  EXPECT_EQ(t.cs_change, 0);
  EXPECT_EQ(transfers[0].data, w);
}

TEST_F(SPITest, ConnectChecksItsSettingsBeforeTheKernelSeesThem) {
  auto port = port0();
  const struct {
    std::int64_t hz;
    int mode;
    int bits;
    const char* want;
  } cases[] = {
      {1'000'000, 4, 8, "/dev/spidev0.0: invalid SPI mode 4"},
      {1'000'000, -1, 8, "/dev/spidev0.0: invalid SPI mode -1"},
      {1'000'000, 0, 0, "/dev/spidev0.0: invalid 0 bits per word"},
      {1'000'000, 0, 33, "/dev/spidev0.0: invalid 33 bits per word"},
      {0, 0, 8, "/dev/spidev0.0: invalid maximum speed 0Hz"},
      {5'000'000'000, 0, 8, "/dev/spidev0.0: invalid maximum speed 5GHz"},
  };
  for (const auto& c : cases) {
    auto conn = port->Connect(Frequency::hertz(c.hz), c.mode, c.bits);
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error().message(), c.want);
  }
  EXPECT_TRUE(kernel.ioctls().empty());
}

TEST_F(SPITest, KernelRefusalsNameThePortAndTheSetting) {
  auto port = port0();
  kernel.failIoctl("/dev/spidev0.0", SPI_IOC_WR_BITS_PER_WORD, EINVAL);
  auto nine = port->Connect(Frequency::hertz(100'000'000), 0, 9);
  ASSERT_FALSE(nine.has_value());
  EXPECT_EQ(nine.error().message(), "/dev/spidev0.0: set 9 bits per word: invalid argument");
  EXPECT_TRUE(kernel.ioctls(SPI_IOC_WR_MAX_SPEED_HZ).empty()) << "stops at the first refusal";

  kernel.failIoctl("/dev/spidev0.0", SPI_IOC_WR_BITS_PER_WORD, 0);
  auto conn = port->Connect(Frequency::hertz(100'000'000), 3, 8);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(kernel.ioctls(SPI_IOC_WR_MODE).back().argAs<std::uint8_t>(), SPI_MODE_3);
  kernel.failIoctl("/dev/spidev0.0", SPI_IOC_MESSAGE(1), EMSGSIZE);
  auto tx = (*conn)->Tx(Bytes(5000, 0));
  ASSERT_FALSE(tx.has_value());
  EXPECT_EQ(tx.error().message(), "/dev/spidev0.0: write 5000 bytes: message too long");
  EXPECT_EQ(tx.error().as<SysErrno>()->value, EMSGSIZE);
}

TEST_F(SPITest, CloseReleasesThePortForItsConnectionsToo) {
  auto port = port0();
  auto conn = port->Connect(Frequency::hertz(1'000'000), 0, 8);
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(kernel.openPaths(), std::multiset<std::string>{"/dev/spidev0.0"});
  ASSERT_TRUE(port->Close().has_value());
  EXPECT_TRUE(kernel.openPaths().empty());

  auto tx = (*conn)->Tx(Bytes{1});
  ASSERT_FALSE(tx.has_value());
  EXPECT_EQ(tx.error().message(), "/dev/spidev0.0: port is closed");
  EXPECT_FALSE(port->Connect(Frequency::hertz(1'000'000), 0, 8).has_value());
  EXPECT_TRUE(kernel.ioctls(SPI_IOC_MESSAGE(1)).empty());
}

TEST_F(SPITest, OpenFailuresAndMissingPorts) {
  kernel.failOpen("/dev/spidev0.0", EACCES);
  auto denied = openSPIPort(kernel, 0, 0);
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().message(), "open /dev/spidev0.0: permission denied");

  FakeKernel bare;
  DriverOutcome outcome = registerSPIPorts(bare);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::skipped);
  EXPECT_EQ(outcome.reason->message(), "no SPI port in /dev");
}

}  // namespace
}  // namespace platform::host::linux_
