// A hardware-access layer played by the tests: GPIO pins, an I²C bus and an SPI port that note
// every operation, in order, in one shared journal, and fail on request. Registered into the
// layer's name registries like real hardware, so code under test finds them by name.
// Single-threaded, like the displays that use them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/driver.h"
#include "platform/host/host.h"

namespace ostrel::hardware::testing {

// Lines such as "GPIO24 high", "I2C1 3c: 00 ae", "SPI0.0 connect 100000000Hz mode 0 8 bits".
using Journal = std::vector<std::string>;

inline std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, out.empty() ? "%02x" : " %02x", b);
    out += text;
  }
  return out;
}

// `hex` (bytes as hexBytes writes them) with the byte at each of `changes`' positions replaced:
// a chip's start-up sequence as a setting changes it.
inline std::string hexWith(std::string hex,
                           std::initializer_list<std::pair<int, std::string>> changes) {
  for (const auto& [index, byte] : changes)
    hex.replace(3 * static_cast<std::size_t>(index), 2, byte);
  return hex;
}

class FakePin final : public platform::host::Pin {
 public:
  FakePin(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  std::string Name() const override { return name_; }
  int Number() const override { return -1; }
  platform::Status Out(platform::host::Level level) override {
    if (failure) return platform::fail(*failure);
    journal_.push_back(name_ + (level == platform::host::Level::High ? " high" : " low"));
    return {};
  }

  std::optional<platform::Error> failure;

 private:
  std::string name_;
  Journal& journal_;
};

class FakeI2CBus final : public platform::host::I2CBus {
 public:
  FakeI2CBus(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  platform::Status Tx(std::uint16_t addr, std::span<const std::uint8_t> w) override {
    if (failure) return platform::fail(*failure);
    char device[8];
    std::snprintf(device, sizeof device, "%x", addr);
    journal_.push_back(name_ + " " + device + ": " + hexBytes(w));
    return {};
  }
  std::string String() const override { return name_; }

  std::optional<platform::Error> failure;

 private:
  std::string name_;
  Journal& journal_;
};

class FakeSPIConn final : public platform::host::SPIConn {
 public:
  FakeSPIConn(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  platform::Status Tx(std::span<const std::uint8_t> w) override {
    if (failure) return platform::fail(*failure);
    journal_.push_back(name_ + " " + hexBytes(w));
    return {};
  }

  std::optional<platform::Error> failure;

 private:
  std::string name_;
  Journal& journal_;
};

class FakeSPIPort final : public platform::host::SPIPort {
 public:
  FakeSPIPort(const std::string& name, Journal& journal)
      : conn(std::make_shared<FakeSPIConn>(name, journal)), name_(name), journal_(journal) {}
  platform::Result<std::shared_ptr<platform::host::SPIConn>> Connect(
      platform::host::Frequency maxSpeed, int mode, int bitsPerWord) override {
    journal_.push_back(name_ + " connect " + std::to_string(maxSpeed.microHertz() / 1'000'000) +
                       "Hz mode " + std::to_string(mode) + " " + std::to_string(bitsPerWord) +
                       " bits");
    if (connectFailure) return platform::fail(*connectFailure);
    return conn;
  }
  platform::Status Close() override {
    journal_.push_back(name_ + " close");
    return {};
  }
  std::string String() const override { return name_; }

  const std::shared_ptr<FakeSPIConn> conn;
  std::optional<platform::Error> connectFailure;

 private:
  std::string name_;
  Journal& journal_;
};

// A board with pins GPIO24 (also "24") and GPIO25 (also "25"), the I²C bus I2C1 (also
// "/dev/i2c-1" and "1"; opening is journalled) and the SPI port SPI0.0 (also
// "/dev/spidev0.0" and "0"). Replaces whatever the layer had registered; forgets it again when
// destroyed.
class FakeBoard {
 public:
  FakeBoard()
      : dc(std::make_shared<FakePin>("GPIO24", journal)),
        reset(std::make_shared<FakePin>("GPIO25", journal)),
        i2c(std::make_shared<FakeI2CBus>("I2C1", journal)),
        spi(std::make_shared<FakeSPIPort>("SPI0.0", journal)) {
    namespace host = platform::host;
    host::resetForTest();
    host::registerPin(dc, {"GPIO24", "24"});
    host::registerPin(reset, {"GPIO25", "25"});
    host::registerI2C({"I2C1", "/dev/i2c-1", "1"}, 1,
                      [this]() -> platform::Result<std::shared_ptr<host::I2CBus>> {
                        journal.push_back("open I2C1");
                        return i2c;
                      });
    host::registerSPI({"SPI0.0", "/dev/spidev0.0", "0"}, 0,
                      [this]() -> platform::Result<std::shared_ptr<host::SPIPort>> {
                        journal.push_back("open SPI0.0");
                        return spi;
                      });
  }
  ~FakeBoard() { platform::host::resetForTest(); }
  FakeBoard(const FakeBoard&) = delete;
  FakeBoard& operator=(const FakeBoard&) = delete;

  Journal journal;
  const std::shared_ptr<FakePin> dc;
  const std::shared_ptr<FakePin> reset;
  const std::shared_ptr<FakeI2CBus> i2c;
  const std::shared_ptr<FakeSPIPort> spi;
};

}  // namespace ostrel::hardware::testing
