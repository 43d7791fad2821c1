// The turn of a display's picture as users configure it ("90", "cw", "flip", ...) and as it
// prints ("90°"). Plain value type; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::hardware::display {

enum class Rotation : std::uint8_t { None = 0, R90 = 1, R180 = 2, R270 = 3 };

// "none", "90°", "180°", "270°", and "invalid" for any other value.
std::string_view String(Rotation r);

// Case-insensitive: "", "no", "none"; "90", "cw", "right"; "180", "flip"; "270", "ccw",
// "left". Anything else is the error "invalid rotation %q", quoting the text as written.
platform::Result<Rotation> ParseRotation(std::string_view text);

}  // namespace ostrel::hardware::display
