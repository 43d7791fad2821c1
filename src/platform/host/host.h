// The hardware-access layer: one-time initialisation of the host drivers (the real Linux
// interfaces, or the virtual board in ostrel-sim), and the registries of GPIO pins, I²C buses
// and SPI ports under the names users write in the configuration.
//
//   auto report = host::Init();                      // once, before any lookup
//   host::Pin* dc = host::pinByName("GPIO24");       // nullptr when there is no such pin
//   auto bus = host::openI2C("1");                   // "/dev/i2c-1", "I2C1" or "1"; "" = lowest
//   (*bus)->Tx(0x3C, bytes);
//
// Registries are filled by Init (drivers register what they find) and only read afterwards;
// lookups are thread-safe. Pins, buses and ports are used from one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/net/canceller.h"
#include "platform/text/frequency.h"

namespace platform::host {

using text::Frequency;

enum class Level : bool { Low = false, High = true };

class Pin;

// One line of a watch (watchEdges): the pin, and how long its level must stay put before an
// edge counts (none for the channels of an encoder, a few milliseconds for a switch).
struct WatchedLine {
  Pin* pin = nullptr;
  std::chrono::microseconds debounce{0};
};

// A change of level on a watched line, as the kernel stamps it: the line's index in the watch,
// its level after the change and when it came, on the monotonic clock.
struct Edge {
  std::size_t line = 0;
  Level level = Level::Low;
  std::chrono::nanoseconds at{0};

  friend bool operator==(const Edge&, const Edge&) = default;
};

// Input lines watched together for edges, all of one request: their edges come in one queue,
// in the order they happened, kept by the system while nobody reads, so that nothing is missed
// while the reader is busy. Owns the request; the lines are released when it is destroyed. One
// thread reads it at a time.
class EdgeWatch {
 public:
  virtual ~EdgeWatch() = default;
  // The lines' levels now, in the watch's order.
  virtual Result<std::vector<Level>> Levels() = 0;
  // Sleeps until edges come or `stop` is cancelled, and appends the edges that came (at most
  // kMaxEdges, in order) to `edges`. False once `stop` is cancelled, at once.
  virtual Result<bool> Wait(std::vector<Edge>& edges, const net::Canceller& stop) = 0;

  static constexpr std::size_t kMaxEdges = 64;
};

// A GPIO line. Lines are registered once and live until the process ends.
class Pin {
 public:
  virtual ~Pin() = default;
  // The pin's own name, e.g. "GPIO24".
  virtual std::string Name() const = 0;
  // The line number on its chip, -1 when unknown.
  virtual int Number() const = 0;
  // Makes the line an output (first use) and drives it; an error when it was not set.
  virtual Status Out(Level level) = 0;

 protected:
  friend Result<std::unique_ptr<EdgeWatch>> watchEdges(std::span<const WatchedLine> lines);
  // watchEdges for `lines`, this pin the first of them; lines of a driver that cannot watch
  // them fail with "<name>: cannot be read".
  virtual Result<std::unique_ptr<EdgeWatch>> watch(std::span<const WatchedLine> lines);
};

// Requests `lines` (at least one, all of one driver and chip, each once) as inputs with their
// pull-up resistors on, reporting both edges. Errors name the line and the system's reason,
// e.g. "GPIO5: request as input on /dev/gpiochip0: device or resource busy".
Result<std::unique_ptr<EdgeWatch>> watchEdges(std::span<const WatchedLine> lines);

// An open I²C bus. Each Tx is one transaction.
class I2CBus {
 public:
  virtual ~I2CBus() = default;
  // Writes `w` to the device at `addr` as one write message (nothing is read). An address the
  // bus cannot use, or a device that does not answer, is an error.
  virtual Status Tx(std::uint16_t addr, std::span<const std::uint8_t> w) = 0;
  // Descriptive name, e.g. "I2C1".
  virtual std::string String() const = 0;
};

// A connected SPI port. Each Tx is one write-only transfer.
class SPIConn {
 public:
  virtual ~SPIConn() = default;
  virtual Status Tx(std::span<const std::uint8_t> w) = 0;
};

// An open SPI port, not yet connected.
class SPIPort {
 public:
  virtual ~SPIPort() = default;
  // Sets maximum clock, SPI mode (0-3) and bits per word; the connection lives as long as the
  // port stays open.
  virtual Result<std::shared_ptr<SPIConn>> Connect(Frequency maxSpeed, int mode,
                                                   int bitsPerWord) = 0;
  virtual Status Close() = 0;
  // Descriptive name, e.g. "SPI0.0".
  virtual std::string String() const = 0;
};

// What Init found: the drivers that loaded, were skipped (with the reason) or failed (with
// the error), in the order they ran.
struct DriverFailure {
  std::string driver;          // the driver's name
  std::optional<Error> error;  // the reason (skipped) or error (failed); absent: none given
  // "<driver>: <reason or error text>", or "<driver>: <nil>" when there is none.
  std::string text() const;
};
struct InitReport {
  std::vector<std::string> loaded;
  std::vector<DriverFailure> skipped;
  std::vector<DriverFailure> failed;
};

// The name under which the program holds what it takes from the system, as the kernel's lists
// show it (the consumer of a GPIO line in gpioinfo); given by the program before Init, empty
// until then. The drivers keep as much of it as the kernel takes (31 bytes for a GPIO line).
void setConsumer(std::string_view name);
std::string consumer();

// Runs every registered host driver once (later calls return the first result). Fails only
// when the layer itself cannot start.
Result<InitReport> Init();

// The pin registered under exactly this name (its own name, line number, header position
// such as "P1_18", or a line name), or nullptr.
Pin* pinByName(std::string_view name);

// Opens the bus or port registered under exactly this name, alias or number; the empty name
// opens the lowest-numbered one.
Result<std::shared_ptr<I2CBus>> openI2C(std::string_view name);
Result<std::shared_ptr<SPIPort>> openSPI(std::string_view name);

}  // namespace platform::host
