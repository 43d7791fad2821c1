// The system's text for an errno value as the board's errors quote it, worded as the Linux
// drivers word theirs: first letter in lower case ("remote I/O error"). Thread-safe.
#pragma once

#include <string>

namespace platform::host::virt {

std::string errnoText(int err);

}  // namespace platform::host::virt
