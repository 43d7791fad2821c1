// Readers of the values in MPD's key/value answers: integers, spans of time and calendar dates.
// A value that does not read gives std::nullopt; the callers put a zero in its place. Pure
// functions; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/time.h"

namespace ostrel::player::mpd {

// A decimal integer with an optional sign, within the range of an int ("3", "-1", "+7"; not
// "3/12", " 3" or "").
std::optional<int> parseInt(std::string_view text);

// A span of time written as one or more numbers with units ("1.5s", "1h2m", "-300ms", "0"): a
// decimal number with an optional fraction, then one of ns, us, µs, μs, ms, s, m, h, repeated;
// an optional sign in front. Empty when it has no unit, an unknown unit, or overflows.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

// A number of seconds as MPD writes elapsed times and lengths ("12.345"): read as the duration
// of that text with the unit s appended.
std::optional<std::chrono::nanoseconds> parseSeconds(std::string_view text);

// A calendar date "YYYY-MM-DD" at midnight UTC; any other form (a bare year, "2019-3-25",
// trailing text, no such day) gives nothing.
std::optional<platform::text::Time> parseDate(std::string_view text);

}  // namespace ostrel::player::mpd
