// The virtual board of ostrel-sim: GPIO0–GPIO27, I²C bus 1 with panels at 0x3C and 0x3D, and
// SPI ports 0.0 and 0.1 with one panel each (SSD1306 modules unless the board is made with
// others, see Module in panel.h), whose D/C input follows GPIO24
// (SPI0.0) or GPIO23 (SPI0.1) and whose RES# input follows GPIO25 or GPIO22. It refuses what a
// Raspberry Pi 4 refuses: SPI words other than 8 bits, and the chip-select lines GPIO8 and
// GPIO7, which the SPI driver holds. With a directory
// for its files it appends every bus transaction to bus.log there and keeps one PNG picture per
// panel ("i2c-1-3c.png", "i2c-1-3d.png", "spi-0.0.png", "spi-0.1.png") up to date.
//
// When a panel is switched off (AE, or its reset line low) while it is on, what it showed just
// before is kept as "<panel>-before-off.png"; at finish, the picture of a panel that no
// transfer ever reached is removed, so that the directory holds only the panels a run used.
//
// A panel's PNG draws its lit pixels as brightly as its contrast makes them (see litGrey in
// glass.h); a panel switched off is all dark, and its PNG says "switched off" in its
// description.
//
// A host sends a frame as a burst of transfers; the board settles each panel's picture when the
// bus has rested for a moment after a burst (or once a burst has run for a tenth of a second),
// not at every transfer: it tells the listeners then, and writes a panel's PNG at most
// four times a second. A bus.log line is written once the PNGs show its transfer, so a reader
// who sees a line and then reads a picture finds the transfer in it. Switching a panel off
// (AE, or its reset line low) settles everything at once, and so does flush.
//
//   auto board = Board::current();                    // the board Init made, or nullptr
//   std::optional<Picture> p = board->picture("spi-0.0");
//   board->setChangeListener([](std::string_view panel, const Picture& now) { ... });
//   board->setShowListener([](std::string_view panel, const Picture& now, Light light) { ... });
//   board->finish();                                  // at the end: the last pictures, files
//
// Thread-safe: one lock serialises the bus, the pins, the files and the readers. The board's
// own thread settles the pictures; the listeners run outside the lock, one call at a time, on
// that thread or on the one that switched a panel off or called flush.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/host.h"
#include "platform/host/virtual/bus_log.h"
#include "platform/host/virtual/encoder.h"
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
  // The module wired at each place, in kPanelNames order.
  using Modules = std::array<Module, kPanelNames.size()>;

  // The place in kPanelNames of the panel at this I²C address, or of the SPI port of this name
  // (as the hardware-access layer knows it), if there is one.
  static std::optional<std::size_t> panelOnI2C(std::uint16_t address);
  static std::optional<std::size_t> panelOnSPI(std::string_view port);
  // The names of the SPI port of this chip select.
  static std::vector<std::string> spiPortNames(int chipSelect);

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

  // How the board paces its settling: a burst has ended once the bus has rested for `quiet`,
  // or once it has run for `longestBurst`; a panel's PNG is written at most once per
  // `pictureInterval`.
  struct Pacing {
    std::chrono::milliseconds quiet{10};
    std::chrono::milliseconds longestBurst{100};
    std::chrono::milliseconds pictureInterval{250};
  };

  // A board whose panels, the `modules`, are all off. With a non-empty `fileDirectory` it
  // appends to bus.log there and writes each panel's picture at once; a file that cannot be
  // written is reported once as a warning on the log and the board goes on without it.
  Board(std::string fileDirectory, Pacing pacing, const Modules& modules = {});
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  // Ends the board's thread; what was not settled yet is dropped (finish keeps it).
  ~Board();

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

  // Settles every picture now, at once: the listener hears of each change, every PNG that is
  // behind is written whatever the rate, and bus.log gets every line held back for them.
  void flush();
  // Ends the board's thread and settles everything as flush does; from then on each transfer
  // is settled as it comes. The program calls it before it ends, so that its last pictures
  // reach the listener and the files.
  void finish();

  // What the named panel shows now, or nothing for a name not in kPanelNames.
  std::optional<Picture> picture(std::string_view panel) const;
  // The level a line was last driven to, or nothing when it never was.
  std::optional<Level> pinLevel(int line) const;
  // The maximum clock the port of this chip select was last connected with, or nothing when
  // it never was.
  std::optional<Frequency> spiClock(int chipSelect) const;
  // How many times a panel's picture has changed since the board was made, counted as the
  // pictures are settled (flush first to count up to now).
  std::uint64_t changeCount() const;

  using ChangeListener = std::function<void(std::string_view panel, const Picture& now)>;
  // Called after every change of a settled picture; replaces the previous listener. It must
  // not call flush or finish.
  void setChangeListener(ChangeListener listener);
  // Called after every change of what a settled panel shows: its picture, or its light alone
  // (switched on or off with the picture dark, a new contrast). Replaces the previous show
  // listener; called after the change listener, and bound as it is.
  using ShowListener = std::function<void(std::string_view panel, const Picture& now, Light light)>;
  void setShowListener(ShowListener listener);

  // The board the "virtual-board" host driver made when Init ran it, or nullptr.
  static std::shared_ptr<Board> current();

  // The rotary encoder wired to GPIO5, GPIO6 and GPIO13; the lines watched as inputs, and its
  // record of them.
  Encoder& encoder() const { return *encoder_; }

 private:
  using Clock = std::chrono::steady_clock;

  struct Screen {
    Panel panel;
    Picture shown;      // as last settled
    Light light;        // as last settled
    bool used = false;  // a transfer reached it
    bool heldInReset = false;
    bool unsettled = false;   // received something since it was last settled
    bool pictureDue = false;  // its PNG is behind `shown`
    Clock::time_point pictureWritten;
  };
  struct Change {
    std::string_view panel;
    Picture now;
    Light light;
    bool pictureChanged;
  };

  // Notes that the screen's panel received something; returns whether everything must be
  // settled at once: the panel was switched off, or the board no longer keeps its thread.
  bool touchedLocked(std::size_t index, bool wasOn);
  // When the screen's panel was on (`wasOn`) and its last transfer switched it off, keeps
  // what it showed (beside its picture, when the board writes files).
  void keepIfSwitchedOffLocked(std::size_t index, bool wasOn);
  // Settles the pictures that received something, writes the PNGs whose turn it is (all of
  // them when `force`), and writes the held bus.log lines once no PNG is behind.
  std::vector<Change> settleLocked(Clock::time_point now, bool force);
  // When the board's thread has something to settle or write next; nothing when it has not.
  std::optional<Clock::time_point> nextDueLocked() const;
  void settle(bool force);
  void keep();
  void stopKeeping();
  void writePicture(std::size_t index);
  // Keeps what the screen's panel showed just before it went dark, `before`, as
  // "<panel>-before-off.png" beside its picture.
  void keepBeforeOff(std::size_t index, const Picture& before);
  void writePNG(const std::string& name, const Picture& p, Light light);
  void writeHeldLinesIfCurrentLocked();
  void warnOnce(bool& warned, const Error& err);

  // Taken before mutex_ by whoever settles, and held while the listener is told, so that the
  // changes reach it one at a time and in order, and flush returns only once they have.
  std::mutex settling_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  const Pacing pacing_;
  std::string directory_;
  std::optional<BusLog> busLog_;
  std::string heldLines_;  // bus.log lines whose transfers the PNGs do not show yet
  std::array<Screen, kPanelNames.size()> screens_;
  std::array<std::optional<Level>, kGPIOLines> pins_;
  std::array<std::optional<Frequency>, kSPIWiring.size()> spiClocks_;
  std::uint64_t changes_ = 0;
  std::optional<Clock::time_point> firstUnsettled_;  // the first transfer not settled yet
  Clock::time_point lastTransfer_;
  bool keeping_ = true;  // the board's thread settles the pictures
  bool stopping_ = false;
  bool warnedLog_ = false;
  bool warnedPicture_ = false;
  ChangeListener listener_;
  ShowListener showListener_;
  const std::unique_ptr<Encoder> encoder_ = std::make_unique<Encoder>();
  std::thread keeper_;  // started last, ended first
};

}  // namespace platform::host::virt
