// The Linux drivers for a check of a configuration: the same drivers, over a kernel that they
// may look at but never act on, so that every name a configuration gives (a pin, a bus, a port)
// is found or refused as the daemon finds or refuses it, and no device is touched.
//
//   const DryBoard board = registerDryDrivers();   // instead of linking register.cpp
//   host::Init();                                  // pins, buses and ports by the drivers' names
//
// On a board (one whose device tree names its model) the drivers see its own devices; on a
// machine that is none (a PC) they see a Raspberry Pi's. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// A kernel that answers from `source` what the drivers read to learn what there is (files
// under /proc and /sys, the names in a directory, a GPIO chip's and its lines' descriptions)
// and pretends everything else: a bus or port opens on a descriptor of its own that `source`
// never sees, a line request gets one too, and every transfer and level succeeds without
// reaching `source`. An I²C bus says it makes plain transfers and nothing more.
class DryKernel final : public Sys {
 public:
  explicit DryKernel(Sys& source) : source_(source) {}

  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  std::int64_t read(int fd, std::span<std::byte> buf) override;
  // Its own descriptors (a line request's) never become ready; the others (an eventfd that
  // ends a wait) are waited on in the real kernel.
  int poll(std::span<pollfd> fds, int timeoutMs) override;
  std::expected<std::vector<std::string>, int> listDirectory(const std::string& path) override;

 private:
  // Descriptors of its own start here, far above any the system hands out.
  static constexpr int kFirstOwnFd = 1 << 24;

  int ownFd();

  Sys& source_;
  std::mutex mutex_;
  std::set<int> own_;
  int next_ = kFirstOwnFd;
};

// A Raspberry Pi 4's kernel as the drivers read it, without the machine: the device tree's
// model, the GPIO chip of its 40-pin header (lines 0–27, the ones the header carries), I²C bus
// 1 and SPI ports 0.0 and 0.1, as Raspberry Pi OS has them with I²C and SPI switched on.
// Anything else does not exist; it acts on nothing, so it is read through a DryKernel.
class PaperPi final : public Sys {
 public:
  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  std::int64_t read(int fd, std::span<std::byte> buf) override;
  // Nothing of its own to wait on: only a DryKernel reads it, and that waits elsewhere.
  int poll(std::span<pollfd> fds, int timeoutMs) override;
  std::expected<std::vector<std::string>, int> listDirectory(const std::string& path) override;

 private:
  std::mutex mutex_;
  std::map<int, std::string> open_;         // descriptor -> path
  std::map<int, std::size_t> readOffsets_;  // descriptor -> bytes read so far
  int next_ = 3;
};

// Whose devices the dry drivers see.
enum class DryBoard { own, raspberryPi };

// Registers the Linux drivers over a DryKernel of the machine's own kernel when the machine is
// a board, of a PaperPi when it is not, and says which. Called once, before Init, by a program
// that does not link the drivers' own registration.
DryBoard registerDryDrivers();

}  // namespace platform::host::linux_
