// One GPIO line of a chip opened through the character device: requested as an output from
// the chip on its first Out, and driven through that request afterwards; or requested with
// other lines of its chip as inputs whose edges are watched (GpioEdgeWatch). Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/linux/fd.h"

namespace platform::host::linux_ {

// An open GPIO chip, shared by the lines it carries.
struct GpioChip {
  std::string path;  // "/dev/gpiochip0"
  Sys* sys;          // serves the chip's calls and those of its lines
  io::UniqueFd fd;
};

class GpioLine : public Pin {
 public:
  GpioLine(std::shared_ptr<const GpioChip> chip, std::uint32_t offset, std::string name)
      : chip_(std::move(chip)), offset_(offset), name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  int Number() const override { return static_cast<int>(offset_); }
  Status Out(Level level) override;

 protected:
  Result<std::unique_ptr<EdgeWatch>> watch(std::span<const WatchedLine> lines) override;

 private:
  Status request(Level level);
  Error requestError(std::span<const WatchedLine> lines, const std::string& names, int err) const;

  std::shared_ptr<const GpioChip> chip_;
  std::uint32_t offset_;
  std::string name_;
  io::UniqueFd line_;  // the output request, once made
};

// The edges of lines requested together from one chip, read from the request's descriptor as
// the kernel queues them (struct gpio_v2_line_event, stamped on the monotonic clock).
class GpioEdgeWatch : public EdgeWatch {
 public:
  // The kernel's queue of one request: room for this many edges of each line, so that a fast
  // turn of a knob while the daemon is busy is still read whole.
  static constexpr std::uint32_t kQueuedEdgesPerLine = 64;

  GpioEdgeWatch(Sys& sys, io::UniqueFd request, std::vector<std::uint32_t> offsets,
                std::string names)
      : sys_(&sys),
        request_(std::move(request)),
        offsets_(std::move(offsets)),
        names_(std::move(names)) {}

  Result<std::vector<Level>> Levels() override;
  Result<bool> Wait(std::vector<Edge>& edges, const net::Canceller& stop) override;

 private:
  Status readEdges(std::vector<Edge>& edges);

  Sys* sys_;
  io::UniqueFd request_;
  std::vector<std::uint32_t> offsets_;  // the lines' offsets on their chip, in watch order
  std::string names_;                   // "GPIO5, GPIO6", for errors
};

}  // namespace platform::host::linux_
