// Where the GPIO lines of a Raspberry Pi sit on its 40-pin header (P1), by line number, as
// printed beside the header: GPIO24 is position 18. Pure function; thread-safe.
#pragma once

#include <optional>

namespace platform::host::virt {

// The header position of GPIO line `line`, or nothing for a line the header does not carry.
std::optional<int> piHeaderPosition(int line);

}  // namespace platform::host::virt
