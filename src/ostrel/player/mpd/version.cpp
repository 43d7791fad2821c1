#include "ostrel/player/mpd/version.h"

#include <vector>

#include "platform/text/integer.h"
#include "platform/text/quote.h"

namespace ostrel::player::mpd {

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
    platform::Result<int> n = platform::text::parseInt(parts[i]);
    if (!n) return platform::fail(n.error());
    numbers[i] = *n;
  }
  return Version{numbers[0], numbers[1], numbers[2]};
}

}  // namespace ostrel::player::mpd
