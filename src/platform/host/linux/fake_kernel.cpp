#include "platform/host/linux/fake_kernel.h"

#include <linux/gpio.h>
#include <linux/i2c-dev.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <span>

namespace platform::host::linux_ {
namespace {

void copyName(char (&field)[GPIO_MAX_NAME_SIZE], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
}

}  // namespace

void FakeKernel::addGpioChip(int number, std::string label, std::vector<std::string> lineNames) {
  const std::string name = "gpiochip" + std::to_string(number);
  devEntries_.push_back(name);
  chips_["/dev/" + name] = {std::move(label), std::move(lineNames)};
}

void FakeKernel::addI2CBus(int number, unsigned long functions) {
  const std::string name = "i2c-" + std::to_string(number);
  devEntries_.push_back(name);
  i2cBuses_["/dev/" + name] = functions;
}

void FakeKernel::addSPIPort(int bus, int chipSelect) {
  const std::string name = "spidev" + std::to_string(bus) + "." + std::to_string(chipSelect);
  devEntries_.push_back(name);
  spiPorts_.insert("/dev/" + name);
}

std::string FakeKernel::requestPath(const std::string& chip,
                                    std::span<const std::uint32_t> offsets) {
  std::string path = chip + " line ";
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    path += (i == 0 ? "" : ",") + std::to_string(offsets[i]);
  }
  return path;
}

std::vector<FakeKernel::Ioctl> FakeKernel::ioctls(unsigned long request) const {
  std::vector<Ioctl> out;
  std::copy_if(ioctls_.begin(), ioctls_.end(), std::back_inserter(out),
               [request](const Ioctl& c) { return c.request == request; });
  return out;
}

std::multiset<std::string> FakeKernel::openPaths() const {
  std::multiset<std::string> paths;
  for (const auto& [fd, file] : fds_) paths.insert(file.path);
  return paths;
}

int FakeKernel::newFd(std::string path) {
  const int fd = nextFd_++;
  fds_[fd] = {std::move(path)};
  return fd;
}

int FakeKernel::open(const std::string& path, int /*flags*/) {
  if (auto it = openErrors_.find(path); it != openErrors_.end()) return -it->second;
  if (!files_.contains(path) && !chips_.contains(path) && !i2cBuses_.contains(path) &&
      !spiPorts_.contains(path)) {
    return -ENOENT;
  }
  return newFd(path);
}

int FakeKernel::close(int fd) {
  return fds_.erase(fd) == 1 ? 0 : -EBADF;
}

std::int64_t FakeKernel::read(int fd, std::span<std::byte> buf) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  if (auto queued = edges_.find(it->second.path); queued != edges_.end()) {
    // Whole records only, as the kernel hands them out; none queued would block.
    std::size_t n = 0;
    while (!queued->second.empty() && buf.size() - n >= sizeof(gpio_v2_line_event)) {
      std::memcpy(buf.data() + n, &queued->second.front(), sizeof(gpio_v2_line_event));
      queued->second.pop_front();
      n += sizeof(gpio_v2_line_event);
    }
    return n == 0 ? -EAGAIN : static_cast<std::int64_t>(n);
  }
  auto file = files_.find(it->second.path);
  if (file == files_.end()) return -EINVAL;
  const std::string& contents = file->second;
  const std::size_t n = std::min(buf.size(), contents.size() - it->second.readOffset);
  std::memcpy(buf.data(), contents.data() + it->second.readOffset, n);
  it->second.readOffset += n;
  return static_cast<std::int64_t>(n);
}

int FakeKernel::poll(std::span<pollfd> fds, int timeoutMs) {
  polls_.push_back(fds.size());
  int ready = 0;
  std::vector<pollfd> real;
  for (pollfd& p : fds) {
    p.revents = 0;
    auto it = fds_.find(p.fd);
    if (it == fds_.end()) {
      if (p.fd >= 0) real.push_back(p);
      continue;
    }
    auto queued = edges_.find(it->second.path);
    if (queued != edges_.end() && !queued->second.empty()) {
      p.revents = POLLIN;
      ++ready;
    }
  }
  if (!real.empty()) {
    const int r = ::poll(real.data(), real.size(), ready > 0 ? 0 : timeoutMs);
    if (r < 0) return -errno;
    for (const pollfd& answered : real) {
      for (pollfd& p : fds) {
        if (p.fd == answered.fd) p.revents = answered.revents;
      }
    }
    ready += r;
  }
  return ready;
}

std::expected<std::vector<std::string>, int> FakeKernel::listDirectory(const std::string& path) {
  if (path != "/dev") return std::unexpected(ENOENT);
  if (listError_ != 0) return std::unexpected(listError_);
  return devEntries_;
}

int FakeKernel::ioctl(int fd, unsigned long request, void* arg) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return -EBADF;
  const std::string path = it->second.path;

  Ioctl call{path, request, {}, {}, {}};
  if (request == I2C_RDWR) {
    const auto* rdwr = static_cast<const i2c_rdwr_ioctl_data*>(arg);
    call.arg.resize(sizeof *rdwr);
    std::memcpy(call.arg.data(), rdwr, sizeof *rdwr);
    for (std::uint32_t i = 0; i < rdwr->nmsgs; ++i) {
      const i2c_msg& m = rdwr->msgs[i];
      call.messages.push_back(m);
      call.data.insert(call.data.end(), m.buf, m.buf + m.len);
    }
  } else {
    // The size of the argument is part of the request number, except for the old i2c-dev
    // requests, whose one argument here is the I2C_FUNCS word.
    const std::size_t size = request == I2C_FUNCS ? sizeof(unsigned long) : _IOC_SIZE(request);
    call.arg.resize(size);
    std::memcpy(call.arg.data(), arg, size);
    if (request == SPI_IOC_MESSAGE(1)) {
      const auto* t = static_cast<const spi_ioc_transfer*>(arg);
      const auto* tx =
          reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(t->tx_buf));
      if (tx != nullptr) call.data.assign(tx, tx + t->len);
    }
  }
  ioctls_.push_back(std::move(call));

  if (auto e = ioctlErrors_.find({path, request}); e != ioctlErrors_.end()) return -e->second;
  return answer(path, request, arg);
}

int FakeKernel::answer(const std::string& path, unsigned long request, void* arg) {
  if (auto chip = chips_.find(path); chip != chips_.end()) {
    const Chip& c = chip->second;
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
      auto* info = static_cast<gpiochip_info*>(arg);
      copyName(info->name, path.substr(5));
      copyName(info->label, c.label);
      info->lines = static_cast<std::uint32_t>(c.lineNames.size());
      return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
      auto* info = static_cast<gpio_v2_line_info*>(arg);
      if (info->offset >= c.lineNames.size()) return -EINVAL;
      copyName(info->name, c.lineNames[info->offset]);
      if (auto held = held_.find({path, info->offset}); held != held_.end()) {
        info->flags |= GPIO_V2_LINE_FLAG_USED;
        copyName(info->consumer, held->second);
      }
      return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
      auto* req = static_cast<gpio_v2_line_request*>(arg);
      if (req->num_lines < 1 || req->num_lines > GPIO_V2_LINES_MAX) return -EINVAL;
      const std::span<const std::uint32_t> offsets(req->offsets, req->num_lines);
      for (const std::uint32_t offset : offsets) {
        if (offset >= c.lineNames.size()) return -EINVAL;
      }
      const std::string line = requestPath(path, offsets);
      req->fd = newFd(line);
      // Inputs: a queue for their edges, even before the test adds any.
      if ((req->config.flags & GPIO_V2_LINE_FLAG_INPUT) != 0) edges_[line];
      return 0;
    }
    return -ENOTTY;
  }
  if (path.find(" line ") != std::string::npos) {
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
      auto* values = static_cast<gpio_v2_line_values*>(arg);
      values->bits = levels_[path] & values->mask;
      return 0;
    }
    return request == GPIO_V2_LINE_SET_VALUES_IOCTL ? 0 : -ENOTTY;
  }
  if (auto bus = i2cBuses_.find(path); bus != i2cBuses_.end()) {
    if (request == I2C_FUNCS) {
      *static_cast<unsigned long*>(arg) = bus->second;
      return 0;
    }
    if (request == I2C_RDWR) return static_cast<int>(static_cast<i2c_rdwr_ioctl_data*>(arg)->nmsgs);
    return -ENOTTY;
  }
  if (spiPorts_.contains(path)) {
    if (request == SPI_IOC_WR_MODE || request == SPI_IOC_WR_BITS_PER_WORD ||
        request == SPI_IOC_WR_MAX_SPEED_HZ) {
      return 0;
    }
    if (request == SPI_IOC_MESSAGE(1)) {
      return static_cast<int>(static_cast<spi_ioc_transfer*>(arg)->len);
    }
  }
  return -ENOTTY;
}

}  // namespace platform::host::linux_
