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
// "3/12", " 3" or ""): platform::text::parseInt without its error.
std::optional<int> parseInt(std::string_view text);

// A number of seconds as MPD writes elapsed times and lengths ("12.345"): read as the duration
// of that text with the unit s appended (platform::text::parseDuration).
std::optional<std::chrono::nanoseconds> parseSeconds(std::string_view text);

// The longest elapsed time or track length a status or song is taken to give: a hundred years,
// far beyond any track or stream, and about a third of the 292 years that a signed 64-bit count
// of nanoseconds holds. So the time played, an elapsed time plus the monotonic time since it was
// reported, never leaves 64 bits, whatever the server sends.
inline constexpr std::chrono::nanoseconds kLongestSpan = std::chrono::years(100);

// An elapsed time or a track length as MPD writes it (parseSeconds), within 0 .. kLongestSpan:
// a negative value gives 0, as one that does not read does, and a longer one kLongestSpan (also a
// plain number of seconds too long for 64 bits, "99999999999").
std::chrono::nanoseconds parseSpan(std::string_view text);

// A calendar date "YYYY-MM-DD" at midnight UTC; any other form (a bare year, "2019-3-25",
// trailing text, no such day) gives nothing.
std::optional<platform::text::Time> parseDate(std::string_view text);

}  // namespace ostrel::player::mpd
