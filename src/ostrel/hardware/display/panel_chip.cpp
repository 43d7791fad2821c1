#include "ostrel/hardware/display/panel_chip.h"

#include <string>

namespace ostrel::hardware::display {

platform::Status checkSide(std::string_view side, int value, int min, int max) {
  if (value >= min && value <= max && value % 8 == 0) return {};
  return platform::fail("invalid " + std::string(side) + " " + std::to_string(value) +
                        ": expected a multiple of 8 from " + std::to_string(min) + " to " +
                        std::to_string(max));
}

platform::Status checkNoOffset(const Options& options, std::string_view type) {
  if (!options.Offset || *options.Offset == 0) return {};
  return platform::fail("invalid offset " + std::to_string(*options.Offset) +
                        ": expected 0 for an " + std::string(type));
}

}  // namespace ostrel::hardware::display
