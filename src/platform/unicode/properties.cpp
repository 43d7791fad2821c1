// Character classes answered from the generated range tables, with the ASCII cases, by far
// the most frequent, decided without a search.
#include "platform/unicode/range_table.h"
#include "platform/unicode/unicode.h"

namespace platform::unicode {
namespace {

#include "platform/unicode/properties_tables.inc"

bool isAsciiLetter(char32_t rune) {
  return (rune | 0x20U) >= U'a' && (rune | 0x20U) <= U'z';
}

bool isAsciiDigit(char32_t rune) {
  return rune >= U'0' && rune <= U'9';
}

}  // namespace

bool isIdStart(char32_t rune) {
  if (rune < 0x80U) return isAsciiLetter(rune);
  return inRanges(kIdStart, rune);
}

bool isIdContinue(char32_t rune) {
  if (rune < 0x80U) return isAsciiLetter(rune) || isAsciiDigit(rune) || rune == U'_';
  return inRanges(kIdContinue, rune);
}

bool isSpace(char32_t rune) {
  if (rune < 0x80U) return rune == U' ' || (rune >= U'\t' && rune <= U'\r');
  return inRanges(kWhiteSpace, rune);
}

bool isPrint(char32_t rune) {
  if (rune < 0x80U) return rune >= 0x20U && rune < 0x7FU;
  return inRanges(kPrintable, rune);
}

}  // namespace platform::unicode
