#include "platform/host/virtual/board.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/host/virtual/png.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"

namespace platform::host::virt {
namespace {

// The screens in kPanelNames order.
constexpr std::size_t kScreenI2C3C = 0;
constexpr std::size_t kScreenI2C3D = 1;
constexpr std::size_t kScreenSPI = 2;  // plus the chip select

// The largest message the kernel's I²C and SPI device files take in one transfer.
constexpr std::size_t kMaxI2CMessage = 8192;
constexpr std::size_t kMaxSPITransfer = 4096;

Error errnoError(int err) {
  return Error(text::errnoText(err));
}

}  // namespace

Board::Board(std::string fileDirectory) : directory_(std::move(fileDirectory)) {
  for (Screen& s : screens_) s.shown = visiblePicture(s.panel);
  if (directory_.empty()) return;
  if (auto log = BusLog::open(directory_ + "/bus.log")) {
    busLog_ = std::move(*log);
  } else {
    warnOnce(warnedLog_, log.error());
  }
  // Pictures left by an earlier run would otherwise stand until the first change.
  for (std::size_t i = 0; i < screens_.size(); ++i) writePicture(i);
}

Status Board::i2cWrite(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  // What the kernel answers: a message longer than it takes is refused before the bus is
  // used; an address no device acknowledges fails the transfer with a remote I/O error.
  if (bytes.size() > kMaxI2CMessage) return fail(errnoError(EINVAL));
  std::size_t index = 0;
  if (address == 0x3C) {
    index = kScreenI2C3C;
  } else if (address == 0x3D) {
    index = kScreenI2C3D;
  } else {
    return fail(errnoError(EREMOTEIO));
  }
  std::optional<Change> change;
  {
    std::lock_guard lock(mutex_);
    logLine(i2cLogLine(kI2CBus, address, bytes));
    screens_[index].panel.writeI2C(bytes);
    change = refresh(index);
  }
  notify(std::move(change));
  return {};
}

Status Board::spiWrite(int chipSelect, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxSPITransfer) return fail(errnoError(EMSGSIZE));
  const auto index = kScreenSPI + static_cast<std::size_t>(chipSelect);
  const SPIWiring& wiring = kSPIWiring[static_cast<std::size_t>(chipSelect)];
  std::optional<Change> change;
  {
    std::lock_guard lock(mutex_);
    // A line never driven reads low: the header's pull-downs hold it there.
    const bool data = pins_[static_cast<std::size_t>(wiring.dataCommandLine)] == Level::High;
    logLine(spiLogLine(kSPIBus, chipSelect, data, bytes));
    Screen& screen = screens_[index];
    if (screen.heldInReset) return {};
    screen.panel.write(bytes, data);
    change = refresh(index);
  }
  notify(std::move(change));
  return {};
}

void Board::drivePin(int line, Level level) {
  std::optional<Change> change;
  {
    std::lock_guard lock(mutex_);
    pins_[static_cast<std::size_t>(line)] = level;
    for (std::size_t cs = 0; cs < kSPIWiring.size(); ++cs) {
      if (kSPIWiring[cs].resetLine != line) continue;
      // RES# low resets the chip and holds it; the display goes dark until it is set up again.
      Screen& screen = screens_[kScreenSPI + cs];
      screen.heldInReset = level == Level::Low;
      if (screen.heldInReset) screen.panel.reset();
      change = refresh(kScreenSPI + cs);
    }
  }
  notify(std::move(change));
}

void Board::spiConnected(int chipSelect, Frequency maxClock, int mode, int bitsPerWord) {
  {
    std::lock_guard lock(mutex_);
    spiClocks_[static_cast<std::size_t>(chipSelect)] = maxClock;
  }
  log::root().debug("virtual SPI port connected",
                    {{"port", "SPI" + std::to_string(kSPIBus) + "." + std::to_string(chipSelect)},
                     {"max_clock", maxClock},
                     {"mode", mode},
                     {"bits_per_word", bitsPerWord}});
}

std::optional<Frequency> Board::spiClock(int chipSelect) const {
  if (chipSelect < 0 || chipSelect >= static_cast<int>(kSPIWiring.size())) return std::nullopt;
  std::lock_guard lock(mutex_);
  return spiClocks_[static_cast<std::size_t>(chipSelect)];
}

std::optional<Picture> Board::picture(std::string_view panel) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < kPanelNames.size(); ++i) {
    if (kPanelNames[i] == panel) return screens_[i].shown;
  }
  return std::nullopt;
}

std::optional<Level> Board::pinLevel(int line) const {
  if (line < 0 || line >= kGPIOLines) return std::nullopt;
  std::lock_guard lock(mutex_);
  return pins_[static_cast<std::size_t>(line)];
}

std::uint64_t Board::changeCount() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void Board::setChangeListener(ChangeListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::optional<Board::Change> Board::refresh(std::size_t index) {
  Screen& screen = screens_[index];
  Picture now = visiblePicture(screen.panel);
  if (now == screen.shown) return std::nullopt;
  screen.shown = std::move(now);
  ++changes_;
  writePicture(index);
  return Change{kPanelNames[index], screen.shown};
}

void Board::writePicture(std::size_t index) {
  if (directory_.empty()) return;
  const Picture& p = screens_[index].shown;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(p.width()) *
                                 static_cast<std::size_t>(p.height()));
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width()) +
                      static_cast<std::size_t>(x);
      grey[at] = p.lit(x, y) ? 255 : 0;
    }
  }
  const std::string path = directory_ + "/" + std::string(kPanelNames[index]) + ".png";
  if (Status done = writeGreyscalePNG(path, p.width(), p.height(), grey); !done) {
    warnOnce(warnedPicture_, done.error());
  }
}

void Board::logLine(const std::string& line) {
  if (!busLog_) return;
  if (Status done = busLog_->append(line); !done) warnOnce(warnedLog_, done.error());
}

void Board::notify(std::optional<Change> change) {
  if (!change) return;
  ChangeListener listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(change->panel, change->now);
}

void Board::warnOnce(bool& warned, const Error& err) {
  if (warned) return;
  warned = true;
  log::root().warning("virtual board cannot write its files", {{"error", err}});
}

}  // namespace platform::host::virt
