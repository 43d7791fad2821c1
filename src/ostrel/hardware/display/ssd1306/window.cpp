#include "ostrel/hardware/display/ssd1306/window.h"

#include <algorithm>
#include <cstddef>

namespace ostrel::hardware::display::ssd1306 {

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
    const auto first = std::ranges::mismatch(now, was).in1;
    if (first == now.end()) continue;
    startCol = std::min(startCol, static_cast<int>(first - now.begin()));
    const auto lastDiff =
        std::ranges::mismatch(now.rbegin(), now.rend(), was.rbegin(), was.rend()).in1;
    endCol = std::max(endCol, static_cast<int>(now.rend() - lastDiff));
  }
  return FrameWindow{startPage, endPage, startCol, endCol};
}

}  // namespace ostrel::hardware::display::ssd1306
