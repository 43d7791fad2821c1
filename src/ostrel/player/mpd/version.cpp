#include "ostrel/player/mpd/version.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/text/quote.h"

namespace ostrel::player::mpd {
namespace {

// A decimal integer with an optional sign, as Go's strconv.Atoi reads it on the 32-bit board,
// with its error texts, which users of MPD clients know from their logs.
platform::Result<int> parseInt(std::string_view text) {
  const auto failure = [&](std::string_view why) {
    return platform::fail("strconv.Atoi: parsing " + platform::text::quote(text) + ": " +
                          std::string(why));
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return failure("invalid syntax");
  // The magnitude may reach 2^31 for the most negative value.
  const std::int64_t limit =
      static_cast<std::int64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return failure("invalid syntax");
    value = value * 10 + (c - '0');
    if (value > limit) return failure("value out of range");
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::string Version::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
}

platform::Result<Version> ParseVersion(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) {
    return platform::fail("mpd: unexpected version " + platform::text::quote(text));
  }
  int numbers[3];
  for (std::size_t i = 0; i < 3; ++i) {
    platform::Result<int> n = parseInt(parts[i]);
    if (!n) return platform::fail(n.error());
    numbers[i] = *n;
  }
  return Version{numbers[0], numbers[1], numbers[2]};
}

}  // namespace ostrel::player::mpd
