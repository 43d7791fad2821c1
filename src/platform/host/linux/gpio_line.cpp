#include "platform/host/linux/gpio_line.h"

#include <linux/gpio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/host/host.h"
#include "platform/text/quote.h"

namespace platform::host::linux_ {
namespace {

const char* levelText(Level level) {
  return level == Level::High ? "high" : "low";
}

// A request for `offsets` under the program's name; the caller sets the lines' configuration.
gpio_v2_line_request lineRequest(std::span<const std::uint32_t> offsets) {
  gpio_v2_line_request req{};
  std::copy(offsets.begin(), offsets.end(), std::begin(req.offsets));
  req.num_lines = static_cast<std::uint32_t>(offsets.size());
  // The request is zeroed, so the label stays terminated when it is cut.
  const std::string label = consumer();
  std::memcpy(req.consumer, label.data(), std::min(label.size(), sizeof req.consumer - 1));
  return req;
}

// Each bit of the lines of a request with `count` lines.
std::uint64_t allLines(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace

Status GpioLine::request(Level level) {
  const std::array<std::uint32_t, 1> offsets = {offset_};
  gpio_v2_line_request req = lineRequest(offsets);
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

Result<std::unique_ptr<EdgeWatch>> GpioLine::watch(std::span<const WatchedLine> lines) {
  std::vector<std::uint32_t> offsets;
  std::string names;
  // The lines of each debounce period, as the bits of the request.
  std::map<std::int64_t, std::uint64_t> debounced;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto* line = dynamic_cast<const GpioLine*>(lines[i].pin);
    if (line == nullptr || line->chip_ != chip_) {
      return fail(lines[i].pin->Name() + " and " + name_ + " are not lines of one GPIO chip");
    }
    offsets.push_back(line->offset_);
    names += (i == 0 ? "" : ", ") + line->name_;
    if (lines[i].debounce.count() > 0)
      debounced[lines[i].debounce.count()] |= std::uint64_t{1} << i;
  }
  // One attribute for each period, and the request's own for the rest of the lines.
  if (debounced.size() > GPIO_V2_LINE_NUM_ATTRS_MAX) {
    return fail(names + ": too many debounce periods in one request");
  }
  gpio_v2_line_request req = lineRequest(offsets);
  // Encoder modules seldom carry pull-ups of their own; the line reads high while open.
  req.config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                     GPIO_V2_LINE_FLAG_EDGE_FALLING | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  req.event_buffer_size = GpioEdgeWatch::kQueuedEdgesPerLine * req.num_lines;
  for (const auto& [period, mask] : debounced) {
    gpio_v2_line_config_attribute& a = req.config.attrs[req.config.num_attrs++];
    a.attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    a.attr.debounce_period_us = static_cast<std::uint32_t>(period);
    a.mask = mask;
  }
  Sys& sys = *chip_->sys;
  const int r = sys.ioctl(chip_->fd.get(), GPIO_V2_GET_LINE_IOCTL, &req);
  if (r < 0) return fail(requestError(lines, names, -r));
  return std::make_unique<GpioEdgeWatch>(sys, io::UniqueFd(req.fd, sys), std::move(offsets),
                                         std::move(names));
}

// The error of a refused input request. The kernel does not say which line of a busy request
// is held elsewhere: the lines' information does, and who holds it.
Error GpioLine::requestError(std::span<const WatchedLine> lines, const std::string& names,
                             int err) const {
  const std::string how = ": request as input on " + chip_->path;
  if (err != EBUSY) return sysError(names + how, err);
  for (const WatchedLine& watched : lines) {
    const auto* line = static_cast<const GpioLine*>(watched.pin);
    gpio_v2_line_info info{};
    info.offset = line->offset_;
    if (chip_->sys->ioctl(chip_->fd.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) continue;
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0) continue;
    const std::string holder(info.consumer, strnlen(info.consumer, sizeof info.consumer));
    std::string context = line->name_ + how;
    Error e = sysError(context, err);
    if (holder.empty()) return e;
    return Error::with(e.message() + " (held by " + text::quote(holder) + ")", SysErrno{err});
  }
  return sysError(names + how, err);
}

Result<std::vector<Level>> GpioEdgeWatch::Levels() {
  gpio_v2_line_values values{};
  values.mask = allLines(offsets_.size());
  const int r = sys_->ioctl(request_.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
  if (r < 0) return fail(sysError(names_ + ": read levels", -r));
  std::vector<Level> levels;
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    levels.push_back(((values.bits >> i) & 1) != 0 ? Level::High : Level::Low);
  }
  return levels;
}

Result<bool> GpioEdgeWatch::Wait(std::vector<Edge>& edges, const net::Canceller& stop) {
  for (;;) {
    if (stop.cancelled()) return false;
    std::array<pollfd, 2> fds = {pollfd{request_.get(), POLLIN, 0}, pollfd{stop.fd(), POLLIN, 0}};
    // A canceller that never fires has no descriptor; poll passes over a negative one.
    const int ready = sys_->poll(fds, -1);
    if (ready < 0) return fail(sysError(names_ + ": wait for edges", -ready));
    if (stop.cancelled()) return false;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return fail(names_ + ": the line request failed");
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    if (Status read = readEdges(edges); !read) return fail(read.error());
    return true;
  }
}

Status GpioEdgeWatch::readEdges(std::vector<Edge>& edges) {
  std::array<gpio_v2_line_event, EdgeWatch::kMaxEdges> events{};
  const std::int64_t n = sys_->read(request_.get(), std::as_writable_bytes(std::span(events)));
  if (n < 0) return fail(sysError(names_ + ": read edges", static_cast<int>(-n)));
  const auto whole = static_cast<std::size_t>(n) / sizeof(gpio_v2_line_event);
  for (std::size_t i = 0; i < whole; ++i) {
    const gpio_v2_line_event& e = events[i];
    const auto at = std::find(offsets_.begin(), offsets_.end(), e.offset);
    // Only the request's own lines report; anything else is not the kernel's doing.
    if (at == offsets_.end()) continue;
    edges.push_back({static_cast<std::size_t>(at - offsets_.begin()),
                     e.id == GPIO_V2_LINE_EVENT_RISING_EDGE ? Level::High : Level::Low,
                     std::chrono::nanoseconds(static_cast<std::int64_t>(e.timestamp_ns))});
  }
  return {};
}

}  // namespace platform::host::linux_
