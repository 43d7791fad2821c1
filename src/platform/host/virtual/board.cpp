#include "platform/host/virtual/board.h"

#include <unistd.h>

#include <algorithm>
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
// bus.log lines held back for the pictures beyond this many bytes settle everything at once.
constexpr std::size_t kMaxHeldLines = std::size_t{1} << 20;

constexpr std::string_view kBeforeOff = "-before-off";
constexpr std::uint8_t kDisplayOn = 0xAF;

Error errnoError(int err) {
  return Error(text::errnoText(err));
}

}  // namespace

std::optional<std::size_t> Board::panelOnI2C(std::uint16_t address) {
  if (address == 0x3C) return kScreenI2C3C;
  if (address == 0x3D) return kScreenI2C3D;
  return std::nullopt;
}

std::optional<std::size_t> Board::panelOnSPI(std::string_view port) {
  // The empty name opens the lowest-numbered port.
  if (port.empty()) return kScreenSPI;
  for (int cs = 0; cs < static_cast<int>(kSPIWiring.size()); ++cs) {
    for (const std::string& name : spiPortNames(cs)) {
      if (name == port) return kScreenSPI + static_cast<std::size_t>(cs);
    }
  }
  return std::nullopt;
}

std::vector<std::string> Board::spiPortNames(int chipSelect) {
  const std::string numbers = std::to_string(kSPIBus) + "." + std::to_string(chipSelect);
  std::vector<std::string> names = {"SPI" + numbers, "/dev/spidev" + numbers};
  // The bus number alone stands for the port of chip select 0.
  if (chipSelect == 0) names.push_back(std::to_string(kSPIBus));
  return names;
}

Board::Board(std::string fileDirectory, Pacing pacing, const Modules& modules)
    : pacing_(pacing), directory_(std::move(fileDirectory)) {
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    Screen& s = screens_[i];
    s.panel = Panel(modules[i]);
    s.shown = visiblePicture(s.panel);
    s.light = lightOf(s.panel);
    s.pictureWritten = now;
  }
  if (!directory_.empty()) {
    if (auto log = BusLog::open(directory_ + "/bus.log")) {
      busLog_ = std::move(*log);
    } else {
      warnOnce(warnedLog_, log.error());
    }
    // Pictures left by an earlier run would otherwise stand until the first change.
    for (std::size_t i = 0; i < screens_.size(); ++i) {
      writePicture(i);
      ::unlink((directory_ + "/" + std::string(kPanelNames[i]) + std::string(kBeforeOff) + ".png")
                   .c_str());
    }
  }
  keeper_ = std::thread([this] { keep(); });
}

Board::~Board() {
  stopKeeping();
}

Status Board::i2cWrite(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  // What the kernel answers: a message longer than it takes is refused before the bus is
  // used; an address no device acknowledges fails the transfer with a remote I/O error.
  if (bytes.size() > kMaxI2CMessage) return fail(errnoError(EINVAL));
  const std::optional<std::size_t> at = panelOnI2C(address);
  if (!at) return fail(errnoError(EREMOTEIO));
  const std::size_t index = *at;
  bool now = false;
  {
    std::lock_guard lock(mutex_);
    // The line waits until the pictures show the transfer (writeHeldLinesIfCurrentLocked).
    if (busLog_) heldLines_ += i2cLogLine(kI2CBus, address, bytes);
    Panel& panel = screens_[index].panel;
    const bool wasOn = panel.registers().displayOn;
    panel.writeI2C(bytes);
    keepIfSwitchedOffLocked(index, wasOn);
    now = touchedLocked(index, wasOn);
  }
  if (now) settle(true);
  return {};
}

Status Board::spiWrite(int chipSelect, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxSPITransfer) return fail(errnoError(EMSGSIZE));
  const auto index = kScreenSPI + static_cast<std::size_t>(chipSelect);
  const SPIWiring& wiring = kSPIWiring[static_cast<std::size_t>(chipSelect)];
  bool now = false;
  {
    std::lock_guard lock(mutex_);
    // A line never driven reads low: the header's pull-downs hold it there.
    const bool data = pins_[static_cast<std::size_t>(wiring.dataCommandLine)] == Level::High;
    if (busLog_) heldLines_ += spiLogLine(kSPIBus, chipSelect, data, bytes);
    Screen& screen = screens_[index];
    if (screen.heldInReset) {
      writeHeldLinesIfCurrentLocked();
      return {};
    }
    const bool wasOn = screen.panel.registers().displayOn;
    screen.panel.write(bytes, data);
    keepIfSwitchedOffLocked(index, wasOn);
    now = touchedLocked(index, wasOn);
  }
  if (now) settle(true);
  return {};
}

void Board::drivePin(int line, Level level) {
  bool now = false;
  {
    std::lock_guard lock(mutex_);
    pins_[static_cast<std::size_t>(line)] = level;
    for (std::size_t cs = 0; cs < kSPIWiring.size(); ++cs) {
      if (kSPIWiring[cs].resetLine != line) continue;
      // RES# low resets the chip and holds it; the display goes dark until it is set up again.
      Screen& screen = screens_[kScreenSPI + cs];
      const bool wasOn = screen.panel.registers().displayOn;
      screen.heldInReset = level == Level::Low;
      if (screen.heldInReset && wasOn && !directory_.empty()) {
        keepBeforeOff(kScreenSPI + cs, visiblePicture(screen.panel));
      }
      if (screen.heldInReset) screen.panel.reset();
      now = touchedLocked(kScreenSPI + cs, wasOn) || now;
    }
  }
  if (now) settle(true);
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

void Board::flush() {
  settle(true);
}

void Board::finish() {
  stopKeeping();
  settle(true);
  std::lock_guard lock(mutex_);
  if (directory_.empty()) return;
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    if (!screens_[i].used)
      ::unlink((directory_ + "/" + std::string(kPanelNames[i]) + ".png").c_str());
  }
}

std::optional<Picture> Board::picture(std::string_view panel) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < kPanelNames.size(); ++i) {
    if (kPanelNames[i] != panel) continue;
    const Screen& s = screens_[i];
    return s.unsettled ? visiblePicture(s.panel) : s.shown;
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

void Board::setShowListener(ShowListener listener) {
  std::lock_guard lock(mutex_);
  showListener_ = std::move(listener);
}

void Board::keepIfSwitchedOffLocked(std::size_t index, bool wasOn) {
  const Panel& panel = screens_[index].panel;
  if (!wasOn || panel.registers().displayOn || directory_.empty()) return;
  // The display memory still holds what the panel showed; a copy switched on shows it.
  Panel lit = panel;
  lit.write(kDisplayOn, false);
  keepBeforeOff(index, visiblePicture(lit));
}

bool Board::touchedLocked(std::size_t index, bool wasOn) {
  Screen& screen = screens_[index];
  screen.unsettled = true;
  screen.used = true;
  lastTransfer_ = Clock::now();
  if (!firstUnsettled_) {
    firstUnsettled_ = lastTransfer_;
    wake_.notify_one();  // the thread may be waiting for nothing, or for a later PNG
  }
  const bool switchedOff = wasOn && !screen.panel.registers().displayOn;
  return switchedOff || !keeping_ || heldLines_.size() > kMaxHeldLines;
}

std::vector<Board::Change> Board::settleLocked(Clock::time_point now, bool force) {
  std::vector<Change> changes;
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    Screen& screen = screens_[i];
    if (screen.unsettled) {
      screen.unsettled = false;
      Picture shown = visiblePicture(screen.panel);
      const Light light = lightOf(screen.panel);
      const bool pictureChanged = shown != screen.shown;
      if (pictureChanged || light != screen.light) {
        screen.shown = std::move(shown);
        screen.light = light;
        if (pictureChanged) ++changes_;
        screen.pictureDue = !directory_.empty();
        changes.push_back({kPanelNames[i], screen.shown, light, pictureChanged});
      }
    }
    if (screen.pictureDue && (force || now - screen.pictureWritten >= pacing_.pictureInterval)) {
      writePicture(i);
      screen.pictureDue = false;
      screen.pictureWritten = now;
    }
  }
  firstUnsettled_.reset();
  writeHeldLinesIfCurrentLocked();
  return changes;
}

std::optional<Board::Clock::time_point> Board::nextDueLocked() const {
  // A burst still coming in is settled first; the PNGs wait for its end.
  if (firstUnsettled_) {
    return std::min(lastTransfer_ + pacing_.quiet, *firstUnsettled_ + pacing_.longestBurst);
  }
  std::optional<Clock::time_point> next;
  for (const Screen& screen : screens_) {
    if (!screen.pictureDue) continue;
    const Clock::time_point due = screen.pictureWritten + pacing_.pictureInterval;
    if (!next || due < *next) next = due;
  }
  return next;
}

void Board::settle(bool force) {
  const std::lock_guard settling(settling_);
  std::vector<Change> changes;
  ChangeListener listener;
  ShowListener showListener;
  {
    std::lock_guard lock(mutex_);
    changes = settleLocked(Clock::now(), force);
    if (!changes.empty()) {
      listener = listener_;
      showListener = showListener_;
    }
  }
  for (const Change& change : changes) {
    if (listener && change.pictureChanged) listener(change.panel, change.now);
    if (showListener) showListener(change.panel, change.now, change.light);
  }
}

void Board::keep() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const std::optional<Clock::time_point> due = nextDueLocked();
    if (!due) {
      wake_.wait(lock);
    } else if (Clock::now() < *due) {
      wake_.wait_until(lock, *due);
    } else {
      lock.unlock();
      settle(false);
      lock.lock();
    }
  }
}

void Board::stopKeeping() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    keeping_ = false;
  }
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
}

void Board::writePicture(std::size_t index) {
  if (directory_.empty()) return;
  writePNG(std::string(kPanelNames[index]), screens_[index].shown, screens_[index].light);
}

void Board::keepBeforeOff(std::size_t index, const Picture& before) {
  // In full white whatever the contrast: it is kept to show what was on the panel.
  writePNG(std::string(kPanelNames[index]) + std::string(kBeforeOff), before, Light{});
}

void Board::writePNG(const std::string& name, const Picture& p, Light light) {
  const std::uint8_t lit = litGrey(light);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(p.width()) *
                                 static_cast<std::size_t>(p.height()));
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width()) +
                      static_cast<std::size_t>(x);
      grey[at] = p.lit(x, y) ? lit : 0;
    }
  }
  const std::string path = directory_ + "/" + name + ".png";
  const std::string_view description = light.on ? "" : "switched off";
  if (Status done = writeGreyscalePNG(path, p.width(), p.height(), grey, description); !done) {
    warnOnce(warnedPicture_, done.error());
  }
}

void Board::writeHeldLinesIfCurrentLocked() {
  if (heldLines_.empty() || firstUnsettled_) return;
  for (const Screen& screen : screens_) {
    if (screen.pictureDue) return;
  }
  if (Status done = busLog_->append(heldLines_); !done) warnOnce(warnedLog_, done.error());
  heldLines_.clear();
}

void Board::warnOnce(bool& warned, const Error& err) {
  if (warned) return;
  warned = true;
  log::root().warning("virtual board cannot write its files", {{"error", err}});
}

}  // namespace platform::host::virt
