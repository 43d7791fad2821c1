// A kernel for tests: device files, GPIO chips, I²C buses and SPI ports that exist only in
// memory, and a record of every ioctl with its argument as the driver passed it. Not
// thread-safe.
#pragma once

#include <linux/gpio.h>
#include <linux/i2c.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

class FakeKernel : public Sys {
 public:
  // One ioctl as the kernel received it.
  struct Ioctl {
    std::string path;  // the device the descriptor is open on
    unsigned long request;
    std::vector<std::byte> arg;      // the argument struct, copied before the kernel answers
    std::vector<i2c_msg> messages;   // I2C_RDWR: the messages (their buffers are in `data`)
    std::vector<std::uint8_t> data;  // bytes the argument points to: I²C or SPI write data

    // The argument as the struct the request carries.
    template <typename T>
    T argAs() const {
      T value{};
      if (arg.size() == sizeof value) std::memcpy(&value, arg.data(), sizeof value);
      return value;
    }
  };

  // Device tree and other plain files.
  void addFile(std::string path, std::string contents) { files_[std::move(path)] = contents; }
  // /dev/gpiochipN with the kernel's chip label and line names.
  void addGpioChip(int number, std::string label, std::vector<std::string> lineNames);
  // /dev/i2c-N with the adapter functions I2C_FUNCS reports.
  void addI2CBus(int number, unsigned long functions = I2C_FUNC_I2C);
  // /dev/spidevB.C.
  void addSPIPort(int bus, int chipSelect);
  // Marks line `offset` of /dev/gpiochipN as held by `holder`, as the line information tells.
  void holdLine(int chip, std::uint32_t offset, std::string holder) {
    held_[{"/dev/gpiochip" + std::to_string(chip), offset}] = std::move(holder);
  }
  // Any other name in /dev.
  void addDevEntry(std::string name) { devEntries_.push_back(std::move(name)); }

  // Makes later opens of `path`, or ioctls with `request` on it, fail with `err`; an `err`
  // of 0 lets them succeed again.
  void failOpen(std::string path, int err) { setOrErase(openErrors_, std::move(path), err); }
  void failIoctl(std::string path, unsigned long request, int err) {
    setOrErase(ioctlErrors_, std::pair(std::move(path), request), err);
  }
  void failListing(int err) { listError_ = err; }

  // The line request open on the lines `offsets` of chip `chip` ("/dev/gpiochip0"), as
  // openPaths names it: "/dev/gpiochip0 line 5,6,13". Edges queued there are read from its
  // descriptor in order, and make it ready for poll; the levels answer GET_VALUES, bit i for
  // the request's line i.
  static std::string requestPath(const std::string& chip, std::span<const std::uint32_t> offsets);
  void queueEdge(const std::string& request, const gpio_v2_line_event& edge) {
    edges_[request].push_back(edge);
  }
  void setLevels(const std::string& request, std::uint64_t bits) { levels_[request] = bits; }
  // The polls so far, each with the number of descriptors it watched.
  const std::vector<std::size_t>& polls() const { return polls_; }

  // Every ioctl so far, and those with `request` only.
  const std::vector<Ioctl>& ioctls() const { return ioctls_; }
  std::vector<Ioctl> ioctls(unsigned long request) const;
  // The paths of the descriptors open now (a line request as "<chip> line <offset>").
  std::multiset<std::string> openPaths() const;

  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  std::int64_t read(int fd, std::span<std::byte> buf) override;
  // The descriptors this kernel made are ready when edges are queued on them; any others (an
  // eventfd of the test) are asked of the real kernel, without waiting when one of this
  // kernel's is ready.
  int poll(std::span<pollfd> fds, int timeoutMs) override;
  std::expected<std::vector<std::string>, int> listDirectory(const std::string& path) override;

 private:
  struct Chip {
    std::string label;
    std::vector<std::string> lineNames;
  };
  struct OpenFile {
    std::string path;
    std::size_t readOffset = 0;
  };

  template <typename Map, typename Key>
  static void setOrErase(Map& map, Key key, int err) {
    if (err == 0) {
      map.erase(key);
    } else {
      map[std::move(key)] = err;
    }
  }
  int answer(const std::string& path, unsigned long request, void* arg);
  int newFd(std::string path);

  std::map<std::string, std::string> files_;
  std::map<std::string, Chip> chips_;
  std::map<std::string, unsigned long> i2cBuses_;
  std::set<std::string> spiPorts_;
  std::vector<std::string> devEntries_;
  std::map<std::string, int> openErrors_;
  std::map<std::pair<std::string, unsigned long>, int> ioctlErrors_;
  int listError_ = 0;
  std::map<int, OpenFile> fds_;
  // Far above the descriptors the test process opens itself, so that the two never meet in
  // a poll.
  int nextFd_ = 1 << 20;
  std::map<std::string, std::deque<gpio_v2_line_event>> edges_;
  std::map<std::string, std::uint64_t> levels_;
  std::vector<std::size_t> polls_;
  std::map<std::pair<std::string, std::uint32_t>, std::string> held_;
  std::vector<Ioctl> ioctls_;
};

}  // namespace platform::host::linux_
