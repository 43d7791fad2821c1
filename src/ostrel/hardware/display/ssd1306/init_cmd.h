// The command sequence that brings an SSD1306 from power-on (or any state) to a known setup:
// geometry, scan directions, contrast (255 unless the options set one), charge pump, horizontal
// addressing over the whole panel, and the display switched on. Pure function; thread-safe.
#pragma once

#include <array>
#include <cstdint>

#include "ostrel/hardware/display/options.h"

namespace ostrel::hardware::display::ssd1306 {

inline constexpr std::size_t kInitCmdSize = 32;
// The contrast of the sequence when the options set none: the brightest.
inline constexpr std::uint8_t kDefaultContrast = 0xFF;

// The sequence for a panel of options.W × options.H (already checked) with its mirroring,
// flipping and row-pin wiring. A rotation of 90° or 270° changes nothing.
std::array<std::uint8_t, kInitCmdSize> getInitCmd(const Options& options);

}  // namespace ostrel::hardware::display::ssd1306
