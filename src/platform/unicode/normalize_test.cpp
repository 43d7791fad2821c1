#include "platform/unicode/ucd_test_data.h"
#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::unicode {
namespace {

struct NfcCase {
  std::string_view input;
  std::string_view expected;
};

TEST(ToNFC, ComposesOrdersAndLeavesTheRestAlone) {
  const NfcCase cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\u00E9", "caf\u00E9"},
      {"cafe\u0301", "caf\u00E9"},
      {"\u212B", "\u00C5"},              // singleton: ANGSTROM SIGN
      {"\u2126", "\u03A9"},              // singleton: OHM SIGN
      {"\u0958", "\u0915\u093C"},        // composition exclusion stays decomposed
      {"\u1100\u1161\u11A8", "\uAC01"},  // Hangul L V T
      {"\uAC00\u11A8", "\uAC01"},        // Hangul LV + T
      {"\uAC00\u11A7", "\uAC00\u11A7"},  // U+11A7 is not a trailing consonant
      {"\uAC01", "\uAC01"},
      {"q\u0307\u0323", "q\u0323\u0307"},  // marks reordered by class
      {"\u1E0B\u0323", "\u1E0D\u0307"},    // decompose, reorder, recompose
      {"a\u0301\u0301", "\u00E1\u0301"},   // a mark of equal class is blocked
      {"e\u0316\u0301", "\u00E9\u0316"},   // a mark of lower class is not
      {"\u0B47\u0B3E", "\u0B4B"},          // two starters compose
      {"\u0301e", "\u0301e"},              // leading mark stays
      {"\u00C5\u0301", "\u01FA"},          // composes onward from a composite
      {"\u0344", "\u0308\u0301"},          // non-starter decomposition
      {"e\xFF\u0301", "e\xFF\u0301"},      // an invalid byte blocks composition
      {"\xC3", "\xC3"},                    // invalid bytes pass through
      {"\xCC\x81\xCC", "\xCC\x81\xCC"},    //
  };
  for (const NfcCase& c : cases) {
    EXPECT_EQ(toNFC(c.input), c.expected) << testing::PrintToString(std::string(c.input));
  }
}

// The same string `count` times over.
std::string repeated(std::string_view part, int count) {
  std::string out;
  out.reserve(part.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += part;
  return out;
}

// Long runs of marks: each run is sorted by class as a whole, marks of one class in the order
// they came, and only then does the first mark that may compose with the letter do so.
TEST(ToNFC, OrdersLongRunsOfMarksAsShortOnes) {
  // U+0316 (class 220) goes before U+0301 (230); the first acute then meets no mark of its own
  // class or higher between it and the letter and joins it; the second one is blocked.
  EXPECT_EQ(toNFC("a\u0301\u0316\u0301\u0316"), "\u00E1\u0316\u0316\u0301");

  constexpr int kMarks = 50'000;
  const std::string title = "a" + repeated("\u0301", kMarks) + repeated("\u0316", kMarks);
  EXPECT_EQ(toNFC(title), "\u00E1" + repeated("\u0316", kMarks) + repeated("\u0301", kMarks - 1));

  // Grave (230), grave below (220), acute (230), over and over: the class-230 marks keep their
  // order behind all the class-220 ones, and the first of them, the grave, composes.
  const std::string mixed = "a" + repeated("\u0300\u0316\u0301", kMarks);
  EXPECT_EQ(toNFC(mixed), "\u00E0" + repeated("\u0316", kMarks) + "\u0301" +
                              repeated("\u0300\u0301", kMarks - 1));

  // A starter ends a run: marks never move across it.
  EXPECT_EQ(toNFC(repeated("q\u0307\u0323", 1000)), repeated("q\u0323\u0307", 1000));
}

std::vector<std::string> splitFields(std::string_view line) {
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(';', at), line.size());
    fields.push_back(testdata::utf8FromHex(line.substr(at, end - at)));
    at = end + 1;
  }
  return fields;
}

// The conformance test of the Unicode Character Database. Each line holds source; NFC; NFD;
// NFKC; NFKD, and NFC must map the first three to the second and the last two to the fourth.
// Characters missing from the test data's first section (@Part1) must be left as they are.
TEST(ToNFC, PassesTheUnicodeConformanceTest) {
  const auto file = testdata::readFile("NormalizationTest.txt.bz2");
  if (!file) GTEST_SKIP() << "NormalizationTest.txt.bz2 (or bzip2) is not available";
  std::string part;
  std::set<char32_t> listed;
  int lines = 0;
  testdata::forEachDataLine(*file, [&](std::string_view line) {
    if (line.front() == '@') {
      part = std::string(line.substr(0, line.find_first_of(" \t")));
      return;
    }
    const std::vector<std::string> c = splitFields(line);
    ASSERT_GE(c.size(), 5u) << line;
    EXPECT_EQ(toNFC(c[0]), c[1]) << line;
    EXPECT_EQ(toNFC(c[1]), c[1]) << line;
    EXPECT_EQ(toNFC(c[2]), c[1]) << line;
    EXPECT_EQ(toNFC(c[3]), c[3]) << line;
    EXPECT_EQ(toNFC(c[4]), c[3]) << line;
    if (part == "@Part1") listed.insert(decodeUtf8(c[0], 0).rune);
    ++lines;
  });
  EXPECT_GT(lines, 10000);

  std::string single;
  for (char32_t rune = 0; rune <= 0x10FFFF; ++rune) {
    if ((rune >= 0xD800 && rune <= 0xDFFF) || listed.contains(rune)) continue;
    single.clear();
    appendUtf8(single, rune);
    if (toNFC(single) != single) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(rune) << " changed";
      return;
    }
  }
}

}  // namespace
}  // namespace platform::unicode
