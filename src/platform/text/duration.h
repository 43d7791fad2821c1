// Duration text: how a span of time reads in log lines and printed records, the way Go
// programs print one (0s, 1.5ms, 3m35.3s, 1h0m5s, -2µs). Pure function; thread-safe.
#pragma once

#include <chrono>
#include <string>

namespace platform::text {

// 0s for zero; below a second a decimal number of ns, µs or ms, whichever is the largest
// that fits; from a second on hours, minutes and seconds, leading parts only when not zero,
// seconds with up to nine decimals and trailing zeros dropped. Negative values start with "-".
std::string durationText(std::chrono::nanoseconds d);

}  // namespace platform::text
