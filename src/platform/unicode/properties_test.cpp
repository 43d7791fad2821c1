#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform::unicode {
namespace {

struct PropertyCase {
  char32_t rune;
  bool expected;
};

std::string hex(char32_t rune) {
  return testing::PrintToString(static_cast<std::uint32_t>(rune));
}

TEST(IsIdStart, LettersAssignedByUnicode9) {
  const PropertyCase cases[] = {
      {U'a', true},       {U'Z', true},       {U'\u00E9', true},
      {U'\u03B1', true},  {U'\u4E00', true},  {U'\u2160', true},  // letter number
      {U'\u212E', true},                                          // Other_ID_Start
      {U'\u9FD5', true},                                          // last ideograph of 8.0
      {0x1E900, true},                                            // Adlam, new in 9.0
      {0x104B0, true},                                            // Osage, new in 9.0
      {U'_', false},      {U'0', false},      {U'$', false},
      {U'-', false},      {U'\u0301', false}, {0x1F600, false},
      {U'\u00B7', false}, {U'\u9FD6', false},  // ideograph of 10.0
      {U'\u0860', false},                      // Syriac Malayalam, 10.0
      {0x11D00, false},                        // Masaram Gondi, 10.0
      {0x10FFFF, false},
  };
  for (const PropertyCase& c : cases) EXPECT_EQ(isIdStart(c.rune), c.expected) << hex(c.rune);
}

TEST(IsIdContinue, AddsDigitsMarksAndConnectors) {
  const PropertyCase cases[] = {
      {U'a', true},       {U'_', true},       {U'0', true},
      {U'9', true},       {U'\u0301', true},  {U'\u00B7', true},  // Other_ID_Continue
      {U'\u0660', true},  {U'\u203F', true},                      // Arabic digit, undertie
      {0x1E950, true},                                            // Adlam digit, 9.0
      {U'-', false},      {U'$', false},      {U' ', false},
      {U'\u200D', false}, {U'\u0D00', false},  // Malayalam mark of 10.0
      {0x1F600, false},
  };
  for (const PropertyCase& c : cases) EXPECT_EQ(isIdContinue(c.rune), c.expected) << hex(c.rune);
}

TEST(IsSpace, MatchesTheWhiteSpaceSet) {
  const PropertyCase cases[] = {
      {U'\t', true},      {U'\n', true},      {U'\v', true},      {U'\f', true},
      {U'\r', true},      {U' ', true},       {U'\u0085', true},  {U'\u00A0', true},
      {U'\u1680', true},  {U'\u2000', true},  {U'\u200A', true},  {U'\u2028', true},
      {U'\u2029', true},  {U'\u202F', true},  {U'\u205F', true},  {U'\u3000', true},
      {U'\b', false},     {0x1C, false},      {0x1F, false},      {U'a', false},
      {U'\u180E', false},  // no longer White_Space since 6.3
      {U'\u200B', false}, {U'\uFEFF', false}, {U'\u2060', false},
  };
  for (const PropertyCase& c : cases) EXPECT_EQ(isSpace(c.rune), c.expected) << hex(c.rune);
}

TEST(IsPrint, GraphicCharactersAndTheAsciiSpaceOnly) {
  const PropertyCase cases[] = {
      {U' ', true},       {U'a', true},       {U'~', true},       {U'\u00A1', true},
      {U'\u00E9', true},  {U'\u0301', true},  {U'\u20AC', true},  {U'\u4E00', true},
      {0x1F600, true},    {0x1FAF8, true},  // emoji of 15.0
      {0, false},         {0x1F, false},      {0x7F, false},      {U'\u0085', false},
      {U'\u00A0', false},  // a space, but not the ASCII one
      {U'\u00AD', false},  // soft hyphen is a format character
      {U'\u200B', false}, {U'\u2028', false}, {U'\u3000', false}, {U'\uE000', false},
      {U'\u0378', false},  // unassigned
      {0xD800, false},    {U'\uFFFE', false}, {0x10FFFF, false},
  };
  for (const PropertyCase& c : cases) EXPECT_EQ(isPrint(c.rune), c.expected) << hex(c.rune);
}

}  // namespace
}  // namespace platform::unicode
