#include "platform/host/linux/spi.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/host/linux/devices.h"
#include "platform/host/linux/fd.h"

namespace platform::host::linux_ {
namespace {

// The open device, shared by the port and the connections made from it.
struct SpiDevice {
  std::string path;  // "/dev/spidev0.0"
  Sys* sys;
  io::UniqueFd fd;

  Status closedError() const { return fail(path + ": port is closed"); }
};

class SpidevConn : public SPIConn {
 public:
  explicit SpidevConn(std::shared_ptr<SpiDevice> device) : device_(std::move(device)) {}

  Status Tx(std::span<const std::uint8_t> w) override {
    if (!device_->fd.valid()) return device_->closedError();
    const std::string context = device_->path + ": write " + std::to_string(w.size()) + " bytes";
    if (w.size() > std::numeric_limits<std::uint32_t>::max()) {
      return fail(context + ": too long for one transfer");
    }
    spi_ioc_transfer transfer{};
    // A user-space pointer travels in a 64-bit field on every architecture.
    transfer.tx_buf = reinterpret_cast<std::uintptr_t>(w.data());
    transfer.len = static_cast<std::uint32_t>(w.size());
    const int r = device_->sys->ioctl(device_->fd.get(), SPI_IOC_MESSAGE(1), &transfer);
    if (r < 0) return fail(sysError(context, -r));
    return {};
  }

 private:
  std::shared_ptr<SpiDevice> device_;
};

class SpidevPort : public SPIPort {
 public:
  SpidevPort(std::shared_ptr<SpiDevice> device, std::string name)
      : device_(std::move(device)), name_(std::move(name)) {}

  Result<std::shared_ptr<SPIConn>> Connect(Frequency maxSpeed, int mode, int bitsPerWord) override {
    SpiDevice& d = *device_;
    if (!d.fd.valid()) return std::unexpected(d.closedError().error());
    if (mode < 0 || mode > 3) return fail(d.path + ": invalid SPI mode " + std::to_string(mode));
    if (bitsPerWord < 1 || bitsPerWord > 32) {
      return fail(d.path + ": invalid " + std::to_string(bitsPerWord) + " bits per word");
    }
    const std::int64_t hz = maxSpeed.microHertz() / Frequency::kMicroHertzPerHertz;
    if (hz < 1 || hz > std::numeric_limits<std::uint32_t>::max()) {
      return fail(d.path + ": invalid maximum speed " + maxSpeed.text());
    }
    Sys& sys = *d.sys;
    std::uint8_t modeArg = static_cast<std::uint8_t>(mode);
    if (const int r = sys.ioctl(d.fd.get(), SPI_IOC_WR_MODE, &modeArg); r < 0) {
      return fail(sysError(d.path + ": set SPI mode " + std::to_string(mode), -r));
    }
    std::uint8_t bitsArg = static_cast<std::uint8_t>(bitsPerWord);
    if (const int r = sys.ioctl(d.fd.get(), SPI_IOC_WR_BITS_PER_WORD, &bitsArg); r < 0) {
      return fail(sysError(d.path + ": set " + std::to_string(bitsPerWord) + " bits per word", -r));
    }
    std::uint32_t speedArg = static_cast<std::uint32_t>(hz);
    if (const int r = sys.ioctl(d.fd.get(), SPI_IOC_WR_MAX_SPEED_HZ, &speedArg); r < 0) {
      return fail(sysError(d.path + ": set maximum speed " + maxSpeed.text(), -r));
    }
    return std::make_shared<SpidevConn>(device_);
  }

  Status Close() override {
    device_->fd.reset();
    return {};
  }

  std::string String() const override { return name_; }

 private:
  std::shared_ptr<SpiDevice> device_;
  std::string name_;
};

}  // namespace

Result<std::shared_ptr<SPIPort>> openSPIPort(Sys& sys, int bus, int chipSelect) {
  const std::string numbers = std::to_string(bus) + "." + std::to_string(chipSelect);
  const std::string path = "/dev/spidev" + numbers;
  auto fd = openFd(sys, path, O_RDWR | O_CLOEXEC);
  if (!fd) return std::unexpected(fd.error());
  return std::make_shared<SpidevPort>(
      std::make_shared<SpiDevice>(SpiDevice{path, &sys, std::move(*fd)}), "SPI" + numbers);
}

DriverOutcome registerSPIPorts(Sys& sys) {
  auto devices = findDevices(sys, "spidev", 2);
  if (!devices) return DriverOutcome::Failed(devices.error());
  if (devices->empty()) return DriverOutcome::Skipped(Error("no SPI port in /dev"));
  for (const DeviceFile& d : *devices) {
    const int bus = d.numbers[0];
    const int chipSelect = d.numbers[1];
    const std::string numbers = std::to_string(bus) + "." + std::to_string(chipSelect);
    std::vector<std::string> names = {"SPI" + numbers, d.path};
    if (chipSelect == 0) names.push_back(std::to_string(bus));
    // Ports are found in order, so among one bus's ports chip select 0 comes first.
    registerSPI(names, bus, [&sys, bus, chipSelect] { return openSPIPort(sys, bus, chipSelect); });
  }
  return DriverOutcome::Loaded();
}

}  // namespace platform::host::linux_
