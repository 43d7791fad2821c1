#include "platform/host/linux/dry_run.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/host/driver.h"
#include "platform/host/linux/drivers.h"

namespace platform::host::linux_ {
namespace {

constexpr std::string_view kModelPath = "/proc/device-tree/model";

// What the drivers read to learn what there is; everything else is opened for use.
bool describes(std::string_view path) {
  return path.starts_with("/proc/") || path.starts_with("/sys/") ||
         path.starts_with("/dev/gpiochip");
}

// The requests that only read a GPIO chip's description.
bool describes(unsigned long request) {
  return request == GPIO_GET_CHIPINFO_IOCTL || request == GPIO_V2_GET_LINEINFO_IOCTL;
}

// The paper Pi's files: a model as the firmware writes it, NUL-terminated, and the chip of
// the header as Raspberry Pi OS labels it on a Pi 4.
constexpr std::string_view kPaperModel{"Raspberry Pi 4 Model B Rev 1.5\0", 31};
constexpr std::string_view kPaperChip = "/dev/gpiochip0";
constexpr std::string_view kPaperChipLabel = "pinctrl-bcm2711";
constexpr std::uint32_t kPaperChipLines = 28;

}  // namespace

int DryKernel::ownFd() {
  const std::lock_guard lock(mutex_);
  own_.insert(next_);
  return next_++;
}

int DryKernel::open(const std::string& path, int flags) {
  if (describes(path)) return source_.open(path, flags);
  return ownFd();
}

int DryKernel::close(int fd) {
  {
    const std::lock_guard lock(mutex_);
    if (own_.erase(fd) > 0) return 0;
  }
  return source_.close(fd);
}

int DryKernel::ioctl(int fd, unsigned long request, void* arg) {
  bool own = false;
  {
    const std::lock_guard lock(mutex_);
    own = own_.contains(fd);
  }
  if (!own) {
    if (describes(request)) return source_.ioctl(fd, request, arg);
    // A line is requested from its chip: the line's descriptor is one of ours.
    if (request == GPIO_V2_GET_LINE_IOCTL) static_cast<gpio_v2_line_request*>(arg)->fd = ownFd();
    return 0;
  }
  if (request == I2C_FUNCS) *static_cast<unsigned long*>(arg) = I2C_FUNC_I2C;
  return 0;
}

std::int64_t DryKernel::read(int fd, std::span<std::byte> buf) {
  {
    const std::lock_guard lock(mutex_);
    if (own_.contains(fd)) return 0;
  }
  return source_.read(fd, buf);
}

int DryKernel::poll(std::span<pollfd> fds, int timeoutMs) {
  std::vector<pollfd> real(fds.begin(), fds.end());
  {
    const std::lock_guard lock(mutex_);
    // A negative descriptor is one the kernel passes over.
    for (pollfd& p : real) {
      if (own_.contains(p.fd)) p.fd = -1;
    }
  }
  const int ready = kernel().poll(real, timeoutMs);
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i].revents = real[i].revents;
  return ready;
}

std::expected<std::vector<std::string>, int> DryKernel::listDirectory(const std::string& path) {
  return source_.listDirectory(path);
}

int PaperPi::open(const std::string& path, int /*flags*/) {
  if (path != kModelPath && path != kPaperChip) return -ENOENT;
  const std::lock_guard lock(mutex_);
  open_[next_] = path;
  return next_++;
}

int PaperPi::close(int fd) {
  const std::lock_guard lock(mutex_);
  readOffsets_.erase(fd);
  return open_.erase(fd) > 0 ? 0 : -EBADF;
}

int PaperPi::ioctl(int fd, unsigned long request, void* arg) {
  {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(fd);
    if (it == open_.end()) return -EBADF;
    if (it->second != kPaperChip) return -ENOTTY;
  }
  if (request == GPIO_GET_CHIPINFO_IOCTL) {
    auto* info = static_cast<gpiochip_info*>(arg);
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->name, "gpiochip0", 9);
    std::memcpy(info->label, kPaperChipLabel.data(), kPaperChipLabel.size());
    info->lines = kPaperChipLines;
    return 0;
  }
  if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
    auto* info = static_cast<gpio_v2_line_info*>(arg);
    if (info->offset >= kPaperChipLines) return -EINVAL;
    // Line names differ between the models; the drivers' own names are what a user writes.
    std::memset(info->name, 0, sizeof info->name);
    return 0;
  }
  return -ENOTTY;
}

std::int64_t PaperPi::read(int fd, std::span<std::byte> buf) {
  const std::lock_guard lock(mutex_);
  const auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  if (it->second != kModelPath) return -EINVAL;
  std::size_t& at = readOffsets_[fd];
  const std::size_t n = std::min(buf.size(), kPaperModel.size() - at);
  std::memcpy(buf.data(), kPaperModel.data() + at, n);
  at += n;
  return static_cast<std::int64_t>(n);
}

int PaperPi::poll(std::span<pollfd> /*fds*/, int /*timeoutMs*/) {
  return -ENOSYS;
}

std::expected<std::vector<std::string>, int> PaperPi::listDirectory(const std::string& path) {
  if (path != "/dev") return std::unexpected(ENOENT);
  return std::vector<std::string>{"gpiochip0", "i2c-1", "spidev0.0", "spidev0.1"};
}

DryBoard registerDryDrivers() {
  Sys& machine = kernel();
  const int model = machine.open(std::string(kModelPath), O_RDONLY | O_CLOEXEC);
  const bool board = model >= 0;
  if (board) machine.close(model);
  // Made once and never destroyed: the drivers and what they register keep using them.
  static PaperPi* const paper = new PaperPi();
  static DryKernel* const dry = new DryKernel(board ? machine : *paper);
  for (Driver& d : drivers(*dry)) registerDriver(std::move(d));
  return board ? DryBoard::own : DryBoard::raspberryPi;
}

}  // namespace platform::host::linux_
