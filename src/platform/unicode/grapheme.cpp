// Extended grapheme cluster boundaries by the rules of UAX #29 as of Unicode 15.0 (GB1-GB999;
// the Indic conjunct rule GB9c came later and is not applied).
#include "platform/unicode/range_table.h"
#include "platform/unicode/unicode.h"

#include <algorithm>
#include <cstdint>

namespace platform::unicode {
namespace {

// Grapheme_Cluster_Break values, with Extended_Pictographic folded in as one more class (no
// Extended_Pictographic character has a break class other than Other).
enum GraphemeClass : std::uint8_t {
  kOther,
  kCR,
  kLF,
  kControl,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLV,
  kLVT,
  kExtendedPictographic,
};

using ClassRange = ValueRange<GraphemeClass>;

#include "platform/unicode/grapheme_tables.inc"

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;
constexpr char32_t kHangulTrailingCount = 28;

GraphemeClass classOf(char32_t rune) {
  if (rune >= 0x20U && rune < 0x7FU) return kOther;
  if (rune >= kHangulFirst && rune <= kHangulLast) {
    return (rune - kHangulFirst) % kHangulTrailingCount == 0 ? kLV : kLVT;
  }
  return valueOf<GraphemeClass>(kGraphemeClasses, rune, kOther);
}

bool isControlLike(GraphemeClass c) {
  return c == kCR || c == kLF || c == kControl;
}

// What the cluster so far says about the rules that look further back than one character.
struct History {
  // GB11: the cluster ends in Extended_Pictographic Extend*, or in that followed by ZWJ.
  enum { kNone, kPictographic, kPictographicZWJ } emoji = kNone;
  // GB12/GB13: the number of regional indicators the cluster ends in.
  std::uint32_t regionalIndicators = 0;

  void append(GraphemeClass c) {
    if (c == kExtendedPictographic) {
      emoji = kPictographic;
    } else if (c == kZWJ) {
      emoji = emoji == kPictographic ? kPictographicZWJ : kNone;
    } else if (c != kExtend) {
      emoji = kNone;
    }
    regionalIndicators = c == kRegionalIndicator ? regionalIndicators + 1 : 0;
  }
};

bool breaksBetween(GraphemeClass before, GraphemeClass after, const History& history) {
  if (before == kCR && after == kLF) return false;                 // GB3
  if (isControlLike(before) || isControlLike(after)) return true;  // GB4, GB5
  if (before == kL && (after == kL || after == kV || after == kLV || after == kLVT)) {
    return false;  // GB6
  }
  if ((before == kLV || before == kV) && (after == kV || after == kT)) return false;  // GB7
  if ((before == kLVT || before == kT) && after == kT) return false;                  // GB8
  if (after == kExtend || after == kZWJ) return false;                                // GB9
  if (after == kSpacingMark) return false;                                            // GB9a
  if (before == kPrepend) return false;                                               // GB9b
  if (after == kExtendedPictographic && history.emoji == History::kPictographicZWJ) {
    return false;  // GB11
  }
  if (after == kRegionalIndicator && history.regionalIndicators % 2 == 1) {
    return false;  // GB12, GB13
  }
  return true;  // GB999
}

}  // namespace

std::size_t nextGraphemeBreak(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  const Decoded first = decodeUtf8(text, at);
  std::size_t end = at + first.length;
  if (!first.valid) return end;

  GraphemeClass before = classOf(first.rune);
  History history;
  history.append(before);
  while (end < text.size()) {
    const Decoded next = decodeUtf8(text, end);
    if (!next.valid) break;
    const GraphemeClass after = classOf(next.rune);
    if (breaksBetween(before, after, history)) break;
    history.append(after);
    before = after;
    end += next.length;
  }
  return end;
}

std::string_view graphemePrefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Whether a cluster ends at a byte depends on the characters before it and the one that
  // starts there, which lies whole in the limit and the four bytes of the longest character
  // after it: the breaks up to the limit are the same in this window as in the whole text.
  constexpr std::size_t kLongestCharacter = 4;
  const std::string_view window =
      text.substr(0, limit + std::min(kLongestCharacter, text.size() - limit));
  std::size_t end = 0;
  for (std::size_t next = nextGraphemeBreak(window, 0); next <= limit;
       next = nextGraphemeBreak(window, next)) {
    end = next;
  }
  if (end > 0) return text.substr(0, end);
  // One cluster longer than the limit: its whole characters that fit.
  for (std::size_t at = 0; at < limit;) {
    const std::size_t next = at + decodeUtf8(window, at).length;
    if (next > limit) break;
    end = at = next;
  }
  return text.substr(0, end);
}

}  // namespace platform::unicode
