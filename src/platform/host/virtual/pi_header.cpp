#include "platform/host/virtual/pi_header.h"

#include <array>

namespace platform::host::virt {

std::optional<int> piHeaderPosition(int line) {
  // Index: GPIO line 0–27; value: the header position carrying it.
  static constexpr std::array<int, 28> kPositionOfLine = {
      27, 28, 3,  5,  7,  29, 31, 26, 24, 21,  // GPIO0–9
      19, 23, 32, 33, 8,  10, 36, 11, 12, 35,  // GPIO10–19
      38, 40, 15, 16, 18, 22, 37, 13,          // GPIO20–27
  };
  if (line < 0 || line >= static_cast<int>(kPositionOfLine.size())) return std::nullopt;
  return kPositionOfLine[static_cast<std::size_t>(line)];
}

}  // namespace platform::host::virt
