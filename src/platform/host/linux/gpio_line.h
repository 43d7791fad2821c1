// One GPIO line of a chip opened through the character device: requested as an output from
// the chip on its first Out, and driven through that request afterwards. Not thread-safe.
#pragma once

#include <memory>
#include <string>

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

 private:
  Status request(Level level);

  std::shared_ptr<const GpioChip> chip_;
  std::uint32_t offset_;
  std::string name_;
  io::UniqueFd line_;  // the output request, once made
};

}  // namespace platform::host::linux_
