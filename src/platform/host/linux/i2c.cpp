#include "platform/host/linux/i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <charconv>
#include <limits>
#include <string>

#include "platform/host/linux/devices.h"
#include "platform/host/linux/fd.h"

namespace platform::host::linux_ {
namespace {

std::string hex(unsigned value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  return "0x" + std::string(buf, end);
}

class I2CDevBus : public I2CBus {
 public:
  I2CDevBus(Sys& sys, io::UniqueFd fd, std::string path, int number, unsigned long functions)
      : sys_(sys),
        fd_(std::move(fd)),
        path_(std::move(path)),
        name_("I2C" + std::to_string(number)),
        functions_(functions) {}

  std::string String() const override { return name_; }

  Status Tx(std::uint16_t addr, std::span<const std::uint8_t> w) override {
    const std::string context = path_ + ": write to " + hex(addr);
    i2c_msg msg{};
    msg.addr = addr;
    if (addr > 0x7F) {
      // Only an adapter that says so can address beyond 7 bits, and never beyond 10.
      if (addr > 0x3FF || (functions_ & I2C_FUNC_10BIT_ADDR) == 0) {
        return fail(context + ": address out of the bus's range");
      }
      msg.flags = I2C_M_TEN;
    }
    if (w.size() > std::numeric_limits<decltype(msg.len)>::max()) {
      return fail(context + ": " + std::to_string(w.size()) + " bytes do not fit one message");
    }
    msg.len = static_cast<decltype(msg.len)>(w.size());
    // The kernel only reads a write message's buffer.
    msg.buf = const_cast<std::uint8_t*>(w.data());
    i2c_rdwr_ioctl_data transaction{&msg, 1};
    if (const int r = sys_.ioctl(fd_.get(), I2C_RDWR, &transaction); r < 0) {
      return fail(sysError(context, -r));
    }
    return {};
  }

 private:
  Sys& sys_;
  io::UniqueFd fd_;
  std::string path_;
  std::string name_;
  unsigned long functions_;
};

}  // namespace

Result<std::shared_ptr<I2CBus>> openI2CBus(Sys& sys, int number) {
  const std::string path = "/dev/i2c-" + std::to_string(number);
  auto fd = openFd(sys, path, O_RDWR | O_CLOEXEC);
  if (!fd) return std::unexpected(fd.error());
  unsigned long functions = 0;
  if (const int r = sys.ioctl(fd->get(), I2C_FUNCS, &functions); r < 0) {
    return fail(sysError(path + ": read adapter functions", -r));
  }
  if ((functions & I2C_FUNC_I2C) == 0) {
    return fail(path + ": the adapter cannot make plain I²C transfers");
  }
  return std::make_shared<I2CDevBus>(sys, std::move(*fd), path, number, functions);
}

DriverOutcome registerI2CBuses(Sys& sys) {
  auto devices = findDevices(sys, "i2c-", 1);
  if (!devices) return DriverOutcome::Failed(devices.error());
  if (devices->empty()) return DriverOutcome::Skipped(Error("no I²C bus in /dev"));
  for (const DeviceFile& d : *devices) {
    const int n = d.numbers[0];
    const std::string number = std::to_string(n);
    registerI2C({"I2C" + number, d.path, number}, n, [&sys, n] { return openI2CBus(sys, n); });
  }
  return DriverOutcome::Loaded();
}

}  // namespace platform::host::linux_
