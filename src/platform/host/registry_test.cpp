#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/host.h"

namespace platform::host {
namespace {

class FakePin : public Pin {
 public:
  explicit FakePin(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  int Number() const override { return -1; }
  Status Out(Level) override { return {}; }

 private:
  std::string name_;
};

class FakeBus : public I2CBus {
 public:
  explicit FakeBus(std::string name) : name_(std::move(name)) {}
  Status Tx(std::uint16_t, std::span<const std::uint8_t>) override { return {}; }
  std::string String() const override { return name_; }

 private:
  std::string name_;
};

class FakePort : public SPIPort {
 public:
  explicit FakePort(std::string name) : name_(std::move(name)) {}
  Result<std::shared_ptr<SPIConn>> Connect(Frequency, int, int) override {
    return fail("not connected");
  }
  Status Close() override { return {}; }
  std::string String() const override { return name_; }

 private:
  std::string name_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  static void addBus(std::string name, int number) {
    registerI2C(
        {name, "/dev/i2c-" + std::to_string(number), std::to_string(number)}, number,
        [name]() -> Result<std::shared_ptr<I2CBus>> { return std::make_shared<FakeBus>(name); });
  }
  static std::string opened(std::string_view name) {
    auto bus = openI2C(name);
    return bus ? (*bus)->String() : "error: " + bus.error().message();
  }
};

TEST_F(RegistryTest, PinsAreFoundByEveryNameAndTheFirstRegistrationKeepsAName) {
  auto gpio2 = std::make_shared<FakePin>("GPIO2");
  auto other = std::make_shared<FakePin>("SDA1");
  registerPin(gpio2, {"GPIO2", "2", "P1_3", "SDA1"});
  registerPin(other, {"SDA1", "ALT"});

  for (const char* name : {"GPIO2", "2", "P1_3", "SDA1"}) {
    EXPECT_EQ(pinByName(name), gpio2.get()) << name;
  }
  EXPECT_EQ(pinByName("ALT"), other.get());
  EXPECT_EQ(pinByName("gpio2"), nullptr) << "names are matched exactly";
  EXPECT_EQ(pinByName(""), nullptr);
  EXPECT_EQ(pinByName("GPIO99"), nullptr);
}

TEST_F(RegistryTest, BusesOpenByAnyNameAndTheEmptyNameOpensTheLowestNumber) {
  addBus("I2C20", 20);
  addBus("I2C1", 1);
  addBus("I2C11", 11);
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"", "I2C1"},
      {"I2C11", "I2C11"},
      {"/dev/i2c-20", "I2C20"},
      {"20", "I2C20"},
      {"7", "error: unknown I²C bus \"7\" (this host has I2C20, I2C1, I2C11)"},
      {"i2c1", "error: unknown I²C bus \"i2c1\" (this host has I2C20, I2C1, I2C11)"},
  };
  for (const auto& c : cases) EXPECT_EQ(opened(c.name), c.want) << c.name;
}

TEST_F(RegistryTest, EqualNumbersGoToTheFirstRegistered) {
  auto port = [](std::string name) {
    return
        [name]() -> Result<std::shared_ptr<SPIPort>> { return std::make_shared<FakePort>(name); };
  };
  registerSPI({"SPI1.0", "/dev/spidev1.0", "1"}, 1, port("SPI1.0"));
  registerSPI({"SPI0.0", "/dev/spidev0.0", "0"}, 0, port("SPI0.0"));
  registerSPI({"SPI0.1", "/dev/spidev0.1"}, 0, port("SPI0.1"));
  auto lowest = openSPI("");
  ASSERT_TRUE(lowest.has_value());
  EXPECT_EQ((*lowest)->String(), "SPI0.0");
  auto second = openSPI("/dev/spidev0.1");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)->String(), "SPI0.1");
}

TEST_F(RegistryTest, MissingBusesAndPortsSayWhatThisHostHas) {
  EXPECT_EQ(opened(""), "error: no I²C bus found");
  EXPECT_EQ(opened("1"), "error: unknown I²C bus \"1\" (this host has none)");
  auto port = openSPI("0");
  ASSERT_FALSE(port.has_value());
  EXPECT_EQ(port.error().message(), "unknown SPI port \"0\" (this host has none)");
  EXPECT_EQ(openSPI("").error().message(), "no SPI port found");
}

TEST_F(RegistryTest, AnOpenerErrorComesBackUnchanged) {
  const Error refused("open /dev/i2c-1: permission denied");
  registerI2C({"I2C1", "1"}, 1,
              [refused]() -> Result<std::shared_ptr<I2CBus>> { return fail(refused); });
  auto bus = openI2C("1");
  ASSERT_FALSE(bus.has_value());
  EXPECT_TRUE(bus.error().same(refused));
}

}  // namespace
}  // namespace platform::host
