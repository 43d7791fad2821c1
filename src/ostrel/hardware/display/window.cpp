#include "ostrel/hardware/display/window.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ostrel::hardware::display {
namespace {

// The four bytes of `bytes` from `at` on as one word, which compares in one step.
std::uint32_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, sizeof w);
  return w;
}

// Where `now` and `was` (of one length) first differ; their length when they do not.
std::size_t firstDifference(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was) {
  std::size_t at = 0;
  while (at + 4 <= now.size() && word(now, at) == word(was, at)) at += 4;
  while (at < now.size() && now[at] == was[at]) ++at;
  return at;
}

// Just after the last byte where `now` and `was` differ; 0 when they do not.
std::size_t lastDifferenceEnd(std::span<const std::uint8_t> now,
                              std::span<const std::uint8_t> was) {
  std::size_t end = now.size();
  while (end >= 4 && word(now, end - 4) == word(was, end - 4)) end -= 4;
  while (end > 0 && now[end - 1] == was[end - 1]) --end;
  return end;
}

}  // namespace

std::optional<FrameWindow> changedWindow(std::span<const std::uint8_t> frame,
                                         std::span<const std::uint8_t> last, int width) {
  const auto w = static_cast<std::size_t>(width);
  const int pages = static_cast<int>(frame.size() / w);
  auto page = [w](std::span<const std::uint8_t> bytes, int p) {
    return bytes.subspan(static_cast<std::size_t>(p) * w, w);
  };
  auto pageEqual = [&](int p) { return std::ranges::equal(page(frame, p), page(last, p)); };

  int startPage = 0;
  while (startPage < pages && pageEqual(startPage)) ++startPage;
  if (startPage == pages) return std::nullopt;
  int endPage = pages;
  while (endPage > startPage && pageEqual(endPage - 1)) --endPage;

  // Within the changed pages, the outermost differing columns bound the window.
  int startCol = width;
  int endCol = 0;
  for (int p = startPage; p < endPage; ++p) {
    const std::span<const std::uint8_t> now = page(frame, p);
    const std::span<const std::uint8_t> was = page(last, p);
    const std::size_t first = firstDifference(now, was);
    if (first == now.size()) continue;
    startCol = std::min(startCol, static_cast<int>(first));
    endCol = std::max(endCol, static_cast<int>(lastDifferenceEnd(now, was)));
  }
  return FrameWindow{startPage, endPage, startCol, endCol};
}

}  // namespace ostrel::hardware::display
