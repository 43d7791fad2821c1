// The board's lines, bus and ports as the hardware-access layer hands them out. Their errors
// are worded as the Linux drivers word theirs on a Raspberry Pi, so that what a user reads on
// the virtual board is what the real one would tell them.
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/virtual/board.h"
#include "platform/host/virtual/pi_header.h"
#include "platform/text/errno_text.h"

namespace platform::host::virt {
namespace {

class VirtualPin : public Pin {
 public:
  VirtualPin(std::shared_ptr<Board> board, int line) : board_(std::move(board)), line_(line) {}

  std::string Name() const override { return "GPIO" + std::to_string(line_); }
  int Number() const override { return line_; }
  Status Out(Level level) override {
    // The SPI driver holds its chip-select lines, and a line watched as an input is held by
    // that request; the kernel refuses to hand either out again.
    if (Board::heldBySPI(line_) || board_->encoder().watched(line_)) {
      return fail(Name() + ": request as output on " + std::string(Board::kGPIOChip) + ": " +
                  text::errnoText(EBUSY));
    }
    board_->drivePin(line_, level);
    return {};
  }

 protected:
  Result<std::unique_ptr<EdgeWatch>> watch(std::span<const WatchedLine> lines) override {
    std::vector<int> numbers;
    std::string names;
    for (const WatchedLine& watched : lines) {
      const auto* pin = dynamic_cast<const VirtualPin*>(watched.pin);
      if (pin == nullptr) {
        return fail(watched.pin->Name() + " and " + Name() + " are not lines of one GPIO chip");
      }
      numbers.push_back(pin->line_);
      names += (names.empty() ? "" : ", ") + pin->Name();
    }
    // As the kernel: a line held by the SPI driver, driven as an output or already watched is
    // busy.
    for (const WatchedLine& watched : lines) {
      const auto* pin = static_cast<const VirtualPin*>(watched.pin);
      if (Board::heldBySPI(pin->line_) || board_->pinLevel(pin->line_) ||
          board_->encoder().watched(pin->line_)) {
        return fail(pin->Name() + ": request as input on " + std::string(Board::kGPIOChip) + ": " +
                    text::errnoText(EBUSY));
      }
    }
    return board_->encoder().watch(numbers, names);
  }

 private:
  std::shared_ptr<Board> board_;
  int line_;
};

std::string hex(unsigned value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  return "0x" + std::string(buf, end);
}

class VirtualI2CBus : public I2CBus {
 public:
  explicit VirtualI2CBus(std::shared_ptr<Board> board) : board_(std::move(board)) {}

  Status Tx(std::uint16_t addr, std::span<const std::uint8_t> w) override {
    const std::string context = path() + ": write to " + hex(addr);
    // The Pi's adapter has no 10-bit addressing.
    if (addr > 0x7F) return fail(context + ": address out of the bus's range");
    if (Status done = board_->i2cWrite(addr, w); !done) {
      return fail(Error::wrap(context, done.error()));
    }
    return {};
  }

  std::string String() const override { return "I2C" + std::to_string(Board::kI2CBus); }

 private:
  static std::string path() { return "/dev/i2c-" + std::to_string(Board::kI2CBus); }

  std::shared_ptr<Board> board_;
};

// An open port and the connections made from it share whether the port is still open.
struct PortState {
  std::shared_ptr<Board> board;
  int chipSelect;
  std::string path;  // "/dev/spidev0.1"
  bool open = true;

  Status closedError() const { return fail(path + ": port is closed"); }
};

class VirtualSPIConn : public SPIConn {
 public:
  explicit VirtualSPIConn(std::shared_ptr<PortState> port) : port_(std::move(port)) {}

  Status Tx(std::span<const std::uint8_t> w) override {
    if (!port_->open) return port_->closedError();
    if (Status done = port_->board->spiWrite(port_->chipSelect, w); !done) {
      return fail(Error::wrap(port_->path + ": write " + std::to_string(w.size()) + " bytes",
                              done.error()));
    }
    return {};
  }

 private:
  std::shared_ptr<PortState> port_;
};

class VirtualSPIPort : public SPIPort {
 public:
  VirtualSPIPort(std::shared_ptr<PortState> port, std::string name)
      : port_(std::move(port)), name_(std::move(name)) {}

  Result<std::shared_ptr<SPIConn>> Connect(Frequency maxSpeed, int mode, int bitsPerWord) override {
    const std::string& path = port_->path;
    if (!port_->open) return std::unexpected(port_->closedError().error());
    if (mode < 0 || mode > 3) return fail(path + ": invalid SPI mode " + std::to_string(mode));
    const std::string bits = std::to_string(bitsPerWord) + " bits per word";
    if (bitsPerWord < 1 || bitsPerWord > 32) return fail(path + ": invalid " + bits);
    // The SPI controller of a Pi 4 (and 3, Zero) moves 8-bit words only, so 3-wire panels,
    // which need a ninth bit, cannot be driven from it.
    if (bitsPerWord != 8) return fail(path + ": set " + bits + ": " + text::errnoText(EINVAL));
    const std::int64_t hz = maxSpeed.microHertz() / Frequency::kMicroHertzPerHertz;
    if (hz < 1 || hz > 0xFFFFFFFF) return fail(path + ": invalid maximum speed " + maxSpeed.text());
    port_->board->spiConnected(port_->chipSelect, maxSpeed, mode, bitsPerWord);
    return std::make_shared<VirtualSPIConn>(port_);
  }

  Status Close() override {
    port_->open = false;
    return {};
  }

  std::string String() const override { return name_; }

 private:
  std::shared_ptr<PortState> port_;
  std::string name_;
};

}  // namespace

void Board::registerDevices() {
  const std::shared_ptr<Board> self = shared_from_this();
  for (int line = 0; line < kGPIOLines; ++line) {
    const std::string number = std::to_string(line);
    std::vector<std::string> names = {"GPIO" + number, number};
    if (auto position = piHeaderPosition(line)) names.push_back("P1_" + std::to_string(*position));
    registerPin(std::make_shared<VirtualPin>(self, line), names);
  }

  const std::string bus = std::to_string(kI2CBus);
  registerI2C({"I2C" + bus, "/dev/i2c-" + bus, bus}, kI2CBus,
              [self]() -> Result<std::shared_ptr<I2CBus>> {
                return std::make_shared<VirtualI2CBus>(self);
              });

  for (int cs = 0; cs < static_cast<int>(kSPIWiring.size()); ++cs) {
    const std::string numbers = std::to_string(kSPIBus) + "." + std::to_string(cs);
    registerSPI(
        spiPortNames(cs), kSPIBus, [self, cs, numbers]() -> Result<std::shared_ptr<SPIPort>> {
          auto port = std::make_shared<PortState>(PortState{self, cs, "/dev/spidev" + numbers});
          return std::make_shared<VirtualSPIPort>(std::move(port), "SPI" + numbers);
        });
  }
}

}  // namespace platform::host::virt
