// Normalization Form C per UAX #15: full canonical decomposition, canonical ordering of
// combining marks, then canonical composition of primary composites. Hangul syllables are
// (de)composed arithmetically rather than from the tables.
#include "platform/unicode/range_table.h"
#include "platform/unicode/unicode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::unicode {
namespace {

struct Decomposition {
  char32_t from;
  char32_t first;
  char32_t second;
};

using ClassRange = ValueRange<std::uint8_t>;

#include "platform/unicode/normalize_tables.inc"

constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadingBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
constexpr char32_t kTrailingBase = 0x11A7;
constexpr char32_t kLeadingCount = 19;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;
constexpr char32_t kSyllableCount = kLeadingCount * kVowelCount * kTrailingCount;

// Bytes that are not valid UTF-8 travel through the algorithm as values past the last code
// point: no decomposition, combining class 0, composing with nothing. They block composition
// across them, as an unassigned starter would.
constexpr char32_t kRawByteBase = 0x110000;

// No character below U+0300 decomposes, has a non-zero combining class or is the second half
// of a composition, so text without a lead byte of U+0300 or above is already in NFC.
constexpr char32_t kFirstMark = 0x0300;
constexpr std::uint8_t kFirstMarkLead = 0xCC;

std::uint8_t combiningClass(char32_t rune) {
  if (rune < kFirstMark) return 0;
  return valueOf<std::uint8_t>(kCombiningClasses, rune, 0);
}

const Decomposition* findDecomposition(char32_t rune) {
  const std::span<const Decomposition> table(kDecompositions);
  auto it = std::lower_bound(table.begin(), table.end(), rune,
                             [](const Decomposition& d, char32_t r) { return d.from < r; });
  return it != table.end() && it->from == rune ? &*it : nullptr;
}

void decompose(char32_t rune, std::vector<char32_t>& out) {
  if (rune >= kSyllableBase && rune < kSyllableBase + kSyllableCount) {
    const char32_t index = rune - kSyllableBase;
    out.push_back(kLeadingBase + index / (kVowelCount * kTrailingCount));
    out.push_back(kVowelBase + (index % (kVowelCount * kTrailingCount)) / kTrailingCount);
    if (index % kTrailingCount != 0) out.push_back(kTrailingBase + index % kTrailingCount);
    return;
  }
  const Decomposition* mapping = rune < kRawByteBase ? findDecomposition(rune) : nullptr;
  if (mapping == nullptr) {
    out.push_back(rune);
    return;
  }
  decompose(mapping->first, out);
  if (mapping->second != 0) decompose(mapping->second, out);
}

// Canonical ordering: each run of non-starters sorted by combining class, marks of equal class
// keeping their order. A stable sort of the whole run, rather than an insertion of each mark as
// it comes, so that a run of many marks (a title built of nothing else) costs n log n, not n².
void orderMarks(std::vector<char32_t>& runes) {
  struct Mark {
    std::uint8_t cls;
    char32_t rune;
  };
  std::vector<Mark> run;
  const auto byClass = [](const Mark& a, const Mark& b) { return a.cls < b.cls; };
  for (std::size_t i = 0; i < runes.size();) {
    const std::size_t begin = i;
    run.clear();
    for (; i < runes.size(); ++i) {
      const std::uint8_t cls = combiningClass(runes[i]);
      if (cls == 0) break;
      run.push_back({cls, runes[i]});
    }
    if (i == begin) {
      ++i;
      continue;
    }
    if (std::is_sorted(run.begin(), run.end(), byClass)) continue;
    std::stable_sort(run.begin(), run.end(), byClass);
    for (std::size_t k = 0; k < run.size(); ++k) runes[begin + k] = run[k].rune;
  }
}

// The primary composite of `first` and `second`, or 0 when there is none.
char32_t compose(char32_t first, char32_t second) {
  if (first >= kLeadingBase && first < kLeadingBase + kLeadingCount && second >= kVowelBase &&
      second < kVowelBase + kVowelCount) {
    return kSyllableBase +
           ((first - kLeadingBase) * kVowelCount + (second - kVowelBase)) * kTrailingCount;
  }
  if (first >= kSyllableBase && first < kSyllableBase + kSyllableCount &&
      (first - kSyllableBase) % kTrailingCount == 0 && second > kTrailingBase &&
      second < kTrailingBase + kTrailingCount) {
    return first + (second - kTrailingBase);
  }
  const std::span<const std::uint16_t> table(kCompositions);
  auto it = std::partition_point(table.begin(), table.end(), [&](std::uint16_t index) {
    const Decomposition& d = kDecompositions[index];
    return d.first < first || (d.first == first && d.second < second);
  });
  if (it == table.end()) return 0;
  const Decomposition& found = kDecompositions[*it];
  return found.first == first && found.second == second ? found.from : 0;
}

// Composes `runes` in place: each character joins the last starter when nothing between them
// blocks it (a starter, or a mark of the same or higher class) and the pair has a primary
// composite.
void composeAll(std::vector<char32_t>& runes) {
  if (runes.empty()) return;
  std::size_t starter = 0;
  // 256 when the text opens with a non-starter: nothing may compose with that.
  unsigned lastClass = combiningClass(runes[0]) == 0 ? 0U : 256U;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < runes.size(); ++i) {
    const char32_t rune = runes[i];
    const unsigned cls = combiningClass(rune);
    if (lastClass == 0 || lastClass < cls) {
      const char32_t composite = compose(runes[starter], rune);
      if (composite != 0) {
        runes[starter] = composite;
        continue;
      }
    }
    if (cls == 0) starter = kept;
    lastClass = cls;
    runes[kept++] = rune;
  }
  runes.resize(kept);
}

}  // namespace

std::string toNFC(std::string_view text) {
  const bool mayChange = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<std::uint8_t>(c) >= kFirstMarkLead;
  });
  if (!mayChange) return std::string(text);

  std::vector<char32_t> runes;
  runes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decodeUtf8(text, at);
    if (decoded.valid) {
      decompose(decoded.rune, runes);
    } else {
      runes.push_back(kRawByteBase + static_cast<std::uint8_t>(text[at]));
    }
    at += decoded.length;
  }
  orderMarks(runes);
  composeAll(runes);

  std::string out;
  out.reserve(text.size());
  for (const char32_t rune : runes) {
    if (rune >= kRawByteBase) {
      out.push_back(static_cast<char>(rune - kRawByteBase));
    } else {
      appendUtf8(out, rune);
    }
  }
  return out;
}

}  // namespace platform::unicode
