// A line of text set in the 7x13 face, ready to be drawn at any horizontal offset. The text is
// put in canonical composition first, so that a letter followed by a combining accent finds
// its precomposed glyph, then cut into grapheme clusters (what a reader counts as one
// character). Each cluster takes one cell, or one per spacing character it holds; marks the
// face has are laid over the cell before them. A cluster with any character the face lacks is
// drawn as a single U+FFFD glyph, so a missing character never shows as a half or as garbage.
// Immutable once made; thread-compatible.
//
//   const TextLine line("Ame\u0301lie");   // 6 cells: A m é l i e
//   line.draw(bitmap, x, baseline, clip);
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel/pixel/pixel.h"
#include "platform/font/font.h"

namespace ostrel::visual {

class TextLine {
 public:
  TextLine() = default;
  explicit TextLine(std::string_view utf8);

  bool empty() const { return cells_.empty(); }
  // Pixels from the left edge of the first cell to the right edge of the last one's ink
  // column (the gap after the last cell is not counted); 0 for an empty line.
  int width() const;
  // Where each cluster's first cell begins, in pixels from the start, in order.
  const std::vector<int>& clusterStarts() const { return clusterStarts_; }

  // The width of the longest run of whole clusters from the start that fits in `pixels`.
  int fittingWidth(int pixels) const;
  // The leftmost cluster start from which the rest of the line fits in `pixels`: where a line
  // scrolled to its end begins.
  int tailStart(int pixels) const;

  // Lights the line's pixels with its first cell at x and its baseline at y, inside `clip`.
  void draw(pixel::VerticalLSB& dst, int x, int y, const pixel::Rectangle& clip) const;

 private:
  // A cell and the glyphs laid in it: glyphs_[first] to glyphs_[first + count - 1].
  struct Cell {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  std::vector<const platform::font::Glyph*> glyphs_;
  std::vector<Cell> cells_;
  std::vector<int> clusterStarts_;
};

}  // namespace ostrel::visual
