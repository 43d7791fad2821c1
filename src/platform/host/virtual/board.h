// The virtual board of ostrel-sim: GPIO0–GPIO27, I²C bus 1 with SSD1306 panels at 0x3C and
// 0x3D, and SPI ports 0.0 and 0.1 with one SSD1306 panel each, whose D/C input follows GPIO24
// (SPI0.0) or GPIO23 (SPI0.1) and whose RES# input follows GPIO25 or GPIO22. It refuses what a
// Raspberry Pi 4 refuses: SPI words other than 8 bits, and the chip-select lines GPIO8 and
// GPIO7, which the SPI driver holds. With a directory
// for its files it appends every bus transaction to bus.log there and keeps one PNG picture per
// panel ("i2c-1-3c.png", "i2c-1-3d.png", "spi-0.0.png", "spi-0.1.png") up to date.
//
//   auto board = Board::current();                    // the board Init made, or nullptr
//   std::optional<Picture> p = board->picture("spi-0.0");
//   board->setChangeListener([](std::string_view panel, const Picture& now) { ... });
//
// Thread-safe: one lock serialises the bus, the pins, the files and the readers. The change
// listener runs outside it, on the thread whose transaction changed the picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/host/host.h"
#include "platform/host/virtual/bus_log.h"
#include "platform/host/virtual/glass.h"
#include "platform/host/virtual/panel.h"

namespace platform::host::virt {

class Board : public std::enable_shared_from_this<Board> {
 public:
  static constexpr int kI2CBus = 1;
  static constexpr int kSPIBus = 0;
  static constexpr int kGPIOLines = 28;
  // The panels by the names of their picture files, without ".png".
  static constexpr std::array<std::string_view, 4> kPanelNames = {"i2c-1-3c", "i2c-1-3d", "spi-0.0",
                                                                  "spi-0.1"};

  // The board's wiring of each SPI panel's D/C and RES# inputs, by chip select.
  struct SPIWiring {
    int dataCommandLine;
    int resetLine;
  };
  static constexpr std::array<SPIWiring, 2> kSPIWiring = {SPIWiring{24, 25}, SPIWiring{23, 22}};
  // The chip-select lines of SPI0.0 and SPI0.1 (CE0, CE1), held by the SPI driver as on a Pi.
  static constexpr std::array<int, 2> kChipSelectLines = {8, 7};
  // The device file of the GPIO chip that carries the lines, as errors name it.
  static constexpr std::string_view kGPIOChip = "/dev/gpiochip0";

  static constexpr bool heldBySPI(int line) {
    return line == kChipSelectLines[0] || line == kChipSelectLines[1];
  }

  // A board whose panels are all off. With a non-empty `fileDirectory` it appends to bus.log
  // there and writes each panel's picture at once; a file that cannot be written is reported
  // once as a warning on the log and the board goes on without it.
  explicit Board(std::string fileDirectory);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Registers the lines, the bus and the ports with the hardware-access layer; what it
  // registers keeps the board alive.
  void registerDevices();

  // The bus transactions and line changes, as the registered devices perform them; the chip
  // select is 0 or 1 and the line 0 to kGPIOLines − 1.
  Status i2cWrite(std::uint16_t address, std::span<const std::uint8_t> bytes);
  Status spiWrite(int chipSelect, std::span<const std::uint8_t> bytes);
  void drivePin(int line, Level level);
  // A port was connected with these settings; logged at debug and kept for spiClock.
  void spiConnected(int chipSelect, Frequency maxClock, int mode, int bitsPerWord);

  // What the named panel shows now, or nothing for a name not in kPanelNames.
  std::optional<Picture> picture(std::string_view panel) const;
  // The level a line was last driven to, or nothing when it never was.
  std::optional<Level> pinLevel(int line) const;
  // The maximum clock the port of this chip select was last connected with, or nothing when
  // it never was.
  std::optional<Frequency> spiClock(int chipSelect) const;
  // How many times a panel's picture has changed since the board was made.
  std::uint64_t changeCount() const;

  using ChangeListener = std::function<void(std::string_view panel, const Picture& now)>;
  // Called after every change of a picture; replaces the previous listener.
  void setChangeListener(ChangeListener listener);

  // The board the "virtual-board" host driver made when Init ran it, or nullptr.
  static std::shared_ptr<Board> current();

 private:
  struct Screen {
    Panel panel;
    Picture shown;
    bool heldInReset = false;
  };
  struct Change {
    std::string_view panel;
    Picture now;
  };

  // Re-derives the picture of panel `index` after its input changed; returns whether it did.
  std::optional<Change> refresh(std::size_t index);
  void writePicture(std::size_t index);
  void logLine(const std::string& line);
  void notify(std::optional<Change> change);
  void warnOnce(bool& warned, const Error& err);

  mutable std::mutex mutex_;
  std::string directory_;
  std::optional<BusLog> busLog_;
  std::array<Screen, kPanelNames.size()> screens_;
  std::array<std::optional<Level>, kGPIOLines> pins_;
  std::array<std::optional<Frequency>, kSPIWiring.size()> spiClocks_;
  std::uint64_t changes_ = 0;
  bool warnedLog_ = false;
  bool warnedPicture_ = false;
  ChangeListener listener_;
};

}  // namespace platform::host::virt
