#include "platform/host/linux/gpio.h"

#include <fcntl.h>
#include <linux/gpio.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/linux/devices.h"
#include "platform/host/linux/gpio_line.h"

namespace platform::host::linux_ {
namespace {

// A fixed-size name field from the kernel, which may fill it without a terminating NUL.
std::string nameField(const char (&field)[GPIO_MAX_NAME_SIZE]) {
  return std::string(field, strnlen(field, GPIO_MAX_NAME_SIZE));
}

struct OpenChip {
  int number;  // N of /dev/gpiochipN
  std::shared_ptr<GpioChip> chip;
  std::string label;
  std::uint32_t lines;
};

// Registration keeps going past a broken chip or line; the first error is the driver's.
struct FirstError {
  std::optional<Error> error;
  void note(Error e) {
    if (!error) error = std::move(e);
  }
};

Result<OpenChip> openChip(Sys& sys, const DeviceFile& device) {
  const std::string& path = device.path;
  auto fd = openFd(sys, path, O_RDWR | O_CLOEXEC);
  if (!fd) return std::unexpected(fd.error());
  gpiochip_info info{};
  if (const int r = sys.ioctl(fd->get(), GPIO_GET_CHIPINFO_IOCTL, &info); r < 0) {
    return fail(sysError(path + ": read chip information", -r));
  }
  auto chip = std::make_shared<GpioChip>(GpioChip{path, &sys, std::move(*fd)});
  return OpenChip{device.numbers[0], std::move(chip), nameField(info.label), info.lines};
}

Result<std::string> lineName(const GpioChip& chip, std::uint32_t offset) {
  gpio_v2_line_info info{};
  info.offset = offset;
  if (const int r = chip.sys->ioctl(chip.fd.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info); r < 0) {
    return fail(sysError(chip.path + ": read line " + std::to_string(offset), -r));
  }
  return nameField(info.name);
}

// Registers each line of the header chip as GPIOn and n, with its header position and the
// kernel's name; or, for `header` null, only the named lines under their names.
void registerLines(const OpenChip& open, const Board* header, FirstError& errors) {
  for (std::uint32_t offset = 0; offset < open.lines; ++offset) {
    auto kernelName = lineName(*open.chip, offset);
    if (!kernelName) errors.note(kernelName.error());
    const std::string name = kernelName.value_or("");
    std::vector<std::string> names;
    if (header != nullptr) {
      const std::string number = std::to_string(offset);
      names = {"GPIO" + number, number};
      for (const HeaderPin& p : header->pins) {
        if (std::cmp_equal(p.line, offset)) {
          names.push_back(std::string(header->header) + "_" + std::to_string(p.position));
        }
      }
    }
    if (!name.empty()) names.push_back(name);
    if (names.empty()) continue;
    registerPin(std::make_shared<GpioLine>(open.chip, offset, names.front()), names);
  }
}

std::string labelsText(const std::vector<std::string_view>& labels) {
  std::string text;
  for (std::string_view l : labels) {
    if (!text.empty()) text += " or ";
    text += l;
  }
  return text;
}

}  // namespace

DriverOutcome registerGpioChips(Sys& sys, const Board& board) {
  auto devices = findDevices(sys, "gpiochip", 1);
  if (!devices) return DriverOutcome::Failed(devices.error());
  if (devices->empty()) return DriverOutcome::Skipped(Error("no GPIO chip in /dev"));

  FirstError errors;
  std::vector<OpenChip> chips;
  for (const DeviceFile& d : *devices) {
    if (auto chip = openChip(sys, d)) {
      chips.push_back(std::move(*chip));
    } else {
      errors.note(chip.error());
    }
  }

  // The chip that carries the numbered lines: the one with the board's label, or the
  // lowest-numbered chip on a board this driver does not know (and none when that one did
  // not open, rather than numbering another chip's lines).
  auto header = chips.end();
  if (board.gpioChipLabels.empty()) {
    const int lowest = devices->front().numbers[0];
    header = std::find_if(chips.begin(), chips.end(),
                          [lowest](const OpenChip& c) { return c.number == lowest; });
  } else {
    header = std::find_if(chips.begin(), chips.end(), [&board](const OpenChip& c) {
      return std::find(board.gpioChipLabels.begin(), board.gpioChipLabels.end(), c.label) !=
             board.gpioChipLabels.end();
    });
    if (header == chips.end() && !chips.empty()) {
      errors.note(
          Error(board.model + ": no GPIO chip labelled " + labelsText(board.gpioChipLabels)));
    }
  }
  // Registered first so that its names win over the same names on other chips.
  if (header != chips.end()) registerLines(*header, &board, errors);
  for (auto it = chips.begin(); it != chips.end(); ++it) {
    if (it != header) registerLines(*it, nullptr, errors);
  }
  if (errors.error) return DriverOutcome::Failed(*errors.error);
  return DriverOutcome::Loaded();
}

}  // namespace platform::host::linux_
