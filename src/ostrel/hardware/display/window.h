// The smallest window of pages and columns that holds every difference between two frames in
// the panels' page layout (page × width + column), found by comparing whole pages first and single
// columns only inside the changed pages. Pure function; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ostrel::hardware::display {

// Pages [startPage, endPage) and columns [startCol, endCol).
struct FrameWindow {
  int startPage = 0;
  int endPage = 0;
  int startCol = 0;
  int endCol = 0;

  friend bool operator==(const FrameWindow&, const FrameWindow&) = default;
};

// The window of change between `frame` and `last`, both `width` bytes per page and of equal
// length; nothing when they are equal. Unchanged pages between the first and last changed page
// are inside the window, and so are unchanged columns inside the column range.
std::optional<FrameWindow> changedWindow(std::span<const std::uint8_t> frame,
                                         std::span<const std::uint8_t> last, int width);

}  // namespace ostrel::hardware::display
