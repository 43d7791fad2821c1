// The checks every watch of input lines shares, whichever driver serves it.
#include <algorithm>
#include <string>

#include "platform/host/host.h"

namespace platform::host {

// The most lines one request of the GPIO character device can carry.
constexpr std::size_t kMaxWatchedLines = 64;

Result<std::unique_ptr<EdgeWatch>> Pin::watch(std::span<const WatchedLine> lines) {
  (void)lines;
  return fail(Name() + ": cannot be read");
}

Result<std::unique_ptr<EdgeWatch>> watchEdges(std::span<const WatchedLine> lines) {
  if (lines.empty()) return fail("no line to watch");
  if (lines.size() > kMaxWatchedLines) {
    return fail("too many lines to watch: " + std::to_string(lines.size()) + ", at most " +
                std::to_string(kMaxWatchedLines));
  }
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (it->pin == nullptr) return fail("no pin for line " + std::to_string(it - lines.begin()));
    if (it->debounce.count() < 0) return fail(it->pin->Name() + ": negative debounce");
    const auto same = [&](const WatchedLine& l) { return l.pin == it->pin; };
    if (std::any_of(lines.begin(), it, same)) return fail(it->pin->Name() + ": watched twice");
  }
  return lines.front().pin->watch(lines);
}

}  // namespace platform::host
