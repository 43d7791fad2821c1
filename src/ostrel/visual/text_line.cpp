#include "ostrel/visual/text_line.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ostrel/visual/paint.h"
#include "platform/unicode/unicode.h"

namespace ostrel::visual {

namespace font = platform::font;
namespace unicode = platform::unicode;

TextLine::TextLine(std::string_view utf8) {
  const std::string text = unicode::toNFC(utf8);
  std::vector<font::Found> found;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = unicode::nextGraphemeBreak(text, at);
    found.clear();
    bool whole = true;
    for (std::size_t i = at; i < end;) {
      const unicode::Decoded d = unicode::decodeUtf8(text, i);
      i += d.length;
      const font::Found f = font::findGlyph(d.rune);
      if (f.glyph == nullptr) whole = false;
      found.push_back(f);
    }
    clusterStarts_.push_back(static_cast<int>(cells_.size()) * font::kAdvance);
    if (!whole) found.assign(1, font::Found{&font::replacementGlyph(), false});
    const std::size_t cellsBefore = cells_.size();
    for (const font::Found& f : found) {
      // A mark goes over the cell before it, within the cluster; one that starts a cluster
      // stands in a cell of its own.
      if (!f.mark || cells_.size() == cellsBefore) {
        cells_.push_back({static_cast<std::uint32_t>(glyphs_.size()), 0});
      }
      glyphs_.push_back(f.glyph);
      ++cells_.back().count;
    }
    at = end;
  }
}

int TextLine::width() const {
  if (cells_.empty()) return 0;
  return static_cast<int>(cells_.size()) * font::kAdvance - (font::kAdvance - font::kCellWidth);
}

int TextLine::fittingWidth(int pixels) const {
  // Cluster starts are cell edges: a run of clusters ends where the next begins, less the gap.
  const int gap = font::kAdvance - font::kCellWidth;
  if (width() <= pixels) return width();
  int best = 0;
  for (const int start : clusterStarts_) {
    if (start - gap > pixels) break;
    best = std::max(best, start - gap);
  }
  return best;
}

int TextLine::tailStart(int pixels) const {
  for (const int start : clusterStarts_) {
    if (width() - start <= pixels) return start;
  }
  return width();
}

void TextLine::draw(pixel::VerticalLSB& dst, int x, int y, const pixel::Rectangle& clip) const {
  const int top = y - font::kAscent;
  // Only the cells that reach into the clip are looked at.
  const int firstCell = std::max(0, (clip.Min.X - x - font::kGlyphWidth) / font::kAdvance);
  for (std::size_t c = static_cast<std::size_t>(firstCell); c < cells_.size(); ++c) {
    const int left = x + static_cast<int>(c) * font::kAdvance;
    if (left >= clip.Max.X) break;
    const Cell& cell = cells_[c];
    for (std::uint32_t g = cell.first; g < cell.first + cell.count; ++g) {
      paint::glyph(dst, *glyphs_[g], left, top, clip);
    }
  }
}

}  // namespace ostrel::visual
