// What the board is, from the device tree's model: whether it is a Raspberry Pi, which GPIO
// chip carries its header lines, and which header position each of those lines sits at.
// Board values are immutable once detected; thread-safe to read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// A header position wired to a GPIO line of the header chip.
struct HeaderPin {
  int position;  // 1-based, as printed beside the header
  int line;      // GPIO line number on the header chip
};

struct Board {
  std::string model;  // the device tree's model, empty when it has none
  bool raspberryPi = false;
  // Labels of the GPIO chip whose line n is GPIOn; empty: the lowest-numbered chip.
  std::vector<std::string_view> gpioChipLabels;
  std::string_view header;          // "P1", or empty when the header is unknown
  std::span<const HeaderPin> pins;  // the GPIO positions of that header
};

// The board a device-tree model names: "Raspberry Pi 4 Model B Rev 1.4", "Raspberry Pi 5 Model
// B Rev 1.0" (lines on the RP1 chip), "Raspberry Pi Compute Module 4 Rev 1.0" (no header).
Board boardFromModel(std::string model);

// The "rpi" driver: reads /proc/device-tree/model into `board`, and is skipped when the board
// is not a Raspberry Pi.
DriverOutcome detectBoard(Sys& sys, Board& board);

}  // namespace platform::host::linux_
