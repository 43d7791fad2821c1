#include "platform/host/linux/gpio_line.h"

#include <linux/gpio.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/host/host.h"

namespace platform::host::linux_ {
namespace {

const char* levelText(Level level) {
  return level == Level::High ? "high" : "low";
}

}  // namespace

Status GpioLine::request(Level level) {
  gpio_v2_line_request req{};
  req.offsets[0] = offset_;
  req.num_lines = 1;
  // The request is zeroed, so the label stays terminated when it is cut.
  const std::string label = consumer();
  std::memcpy(req.consumer, label.data(), std::min(label.size(), sizeof req.consumer - 1));
  req.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  // The line starts at the wanted level, so it never shows the other one in between.
  req.config.num_attrs = 1;
  req.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  req.config.attrs[0].attr.values = level == Level::High ? 1 : 0;
  req.config.attrs[0].mask = 1;
  Sys& sys = *chip_->sys;
  const int r = sys.ioctl(chip_->fd.get(), GPIO_V2_GET_LINE_IOCTL, &req);
  if (r < 0) return fail(sysError(name_ + ": request as output on " + chip_->path, -r));
  line_ = io::UniqueFd(req.fd, sys);
  return {};
}

Status GpioLine::Out(Level level) {
  if (!line_.valid()) {
    if (auto s = request(level); !s) return s;
  }
  gpio_v2_line_values values{};
  values.bits = level == Level::High ? 1 : 0;
  values.mask = 1;
  const int r = chip_->sys->ioctl(line_.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
  if (r < 0) return fail(sysError(name_ + ": set " + levelText(level), -r));
  return {};
}

}  // namespace platform::host::linux_
