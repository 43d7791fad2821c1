// Sorted tables of inclusive code point ranges, the form the generated Unicode data takes,
// and their binary-search lookups. Thread-safe (immutable data, pure functions).
#pragma once

#include <algorithm>
#include <span>

namespace platform::unicode {

// The characters first..last, both included.
struct Range {
  char32_t first;
  char32_t last;
};

// The characters first..last, which share one property value.
template <typename Value>
struct ValueRange {
  char32_t first;
  char32_t last;
  Value value;
};

// The entry whose range holds `rune` in a table sorted by `first`, or nullptr.
template <typename Entry>
const Entry* findRange(std::span<const Entry> table, char32_t rune) {
  auto after = std::upper_bound(table.begin(), table.end(), rune,
                                [](char32_t r, const Entry& e) { return r < e.first; });
  if (after == table.begin()) return nullptr;
  const Entry& candidate = *(after - 1);
  return rune <= candidate.last ? &candidate : nullptr;
}

inline bool inRanges(std::span<const Range> table, char32_t rune) {
  return findRange(table, rune) != nullptr;
}

// The value `table` gives `rune`, or `fallback` for a character it does not list.
template <typename Value>
Value valueOf(std::span<const ValueRange<Value>> table, char32_t rune, Value fallback) {
  const ValueRange<Value>* entry = findRange(table, rune);
  return entry != nullptr ? entry->value : fallback;
}

}  // namespace platform::unicode
