// Duration text: how a span of time reads in log lines and printed records, the way Go
// programs print one (0s, 1.5ms, 3m35.3s, 1h0m5s, -2µs), and the reading of that form back.
// Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// 0s for zero; below a second a decimal number of ns, µs or ms, whichever is the largest
// that fits; from a second on hours, minutes and seconds, leading parts only when not zero,
// seconds with up to nine decimals and trailing zeros dropped. Negative values start with "-".
std::string durationText(std::chrono::nanoseconds d);

// A span of time written as one or more numbers with units ("1.5s", "1h2m", "-300ms", "0"): a
// decimal number with an optional fraction, then one of ns, us, µs, μs, ms, s, m, h, repeated;
// an optional sign in front. Empty when it has no unit, an unknown unit, or overflows.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

}  // namespace platform::text
