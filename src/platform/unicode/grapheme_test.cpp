#include "platform/unicode/ucd_test_data.h"
#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform::unicode {
namespace {

std::vector<std::string> clusters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = nextGraphemeBreak(text, at);
    if (end <= at || end > text.size()) {
      ADD_FAILURE() << "no progress at byte " << at;
      break;
    }
    out.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

using Clusters = std::vector<std::string>;

struct ClusterCase {
  std::string_view text;
  Clusters expected;
};

TEST(NextGraphemeBreak, SplitsTextIntoExtendedClusters) {
  const ClusterCase cases[] = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"\r\n", {"\r\n"}},                          // GB3: CRLF is one line break
      {"\n\r", {"\n", "\r"}},                      //
      {"a\r\nb", {"a", "\r\n", "b"}},              // GB4, GB5
      {"\n\u0301", {"\n", "\u0301"}},              // a mark does not extend a control
      {"e\u0301\u0302x", {"e\u0301\u0302", "x"}},  // GB9
      {"\u0301a", {"\u0301", "a"}},
      {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},  // GB6, GB7: L V T
      {"\uAC00\u11A8", {"\uAC00\u11A8"}},              // GB7: LV T
      {"\uAC01\u1161", {"\uAC01", "\u1161"}},          // LVT takes no vowel
      {"\u0915\u093F", {"\u0915\u093F"}},              // GB9a: spacing mark
      {"\u0600a", {"\u0600a"}},                        // GB9b: prepend
      {"\u0600\n", {"\u0600", "\n"}},                  // ...but not before a control
      // Unicode 15.0 has no conjunct rule: a virama does not join the next consonant.
      {"\u0915\u094D\u0937", {"\u0915\u094D", "\u0937"}},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467",
       {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
      {"\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},                  // modifier is Extend
      {"\u2764\uFE0F\u200D\U0001F525", {"\u2764\uFE0F\u200D\U0001F525"}},  // GB11 over Extend
      {"a\u200D\U0001F600", {"a\u200D", "\U0001F600"}},  // GB11 needs a pictograph first
      {"\U0001F1FA\U0001F1F8\U0001F1EB\U0001F1F7",
       {"\U0001F1FA\U0001F1F8", "\U0001F1EB\U0001F1F7"}},  // GB12, GB13: flags pair up
      {"\U0001F1FA\U0001F1F8\U0001F1EB", {"\U0001F1FA\U0001F1F8", "\U0001F1EB"}},
      // Every invalid byte stands alone, and nothing attaches to it.
      {"a\xFF\u0301", {"a", "\xFF", "\u0301"}},
      {"e\xCC", {"e", "\xCC"}},
      {"\xE2\x82", {"\xE2", "\x82"}},
  };
  for (const ClusterCase& c : cases) {
    EXPECT_EQ(clusters(c.text), c.expected) << testing::PrintToString(std::string(c.text));
  }
}

TEST(NextGraphemeBreak, AtTheEndReturnsTheEnd) {
  EXPECT_EQ(nextGraphemeBreak("", 0), 0u);
  EXPECT_EQ(nextGraphemeBreak("ab", 2), 2u);
}

// A line of the conformance test of the Unicode Character Database: code points with "÷"
// (break) or "×" (no break) between them.
struct BreakLine {
  std::string text;
  std::vector<std::size_t> clusterEnds;    // where the line says clusters end
  std::vector<std::size_t> characterEnds;  // where its characters end
};
BreakLine readBreakLine(std::string_view line) {
  BreakLine out;
  std::istringstream in{std::string(line)};
  std::string token;
  while (in >> token) {
    if (token == "\u00F7") {
      if (!out.text.empty()) out.clusterEnds.push_back(out.text.size());
    } else if (token != "\u00D7") {
      out.text += testdata::utf8FromHex(token);
      out.characterEnds.push_back(out.text.size());
    }
  }
  return out;
}

TEST(NextGraphemeBreak, PassesTheUnicodeConformanceTest) {
  const auto file = testdata::readFile("auxiliary/GraphemeBreakTest.txt");
  if (!file) GTEST_SKIP() << "GraphemeBreakTest.txt is not installed";
  int lines = 0;
  testdata::forEachDataLine(*file, [&](std::string_view line) {
    const BreakLine expected = readBreakLine(line);
    const std::string& text = expected.text;
    std::vector<std::size_t> actual;
    for (std::size_t at = 0; at < text.size();) {
      at = nextGraphemeBreak(text, at);
      actual.push_back(at);
      if (actual.size() > text.size()) break;
    }
    EXPECT_EQ(actual, expected.clusterEnds) << line;
    ++lines;
  });
  EXPECT_GT(lines, 500);
}

struct PrefixCase {
  std::string_view text;
  std::size_t limit;
  std::string_view expected;
};

TEST(GraphemePrefix, CutsAfterTheLastWholeClusterWithinTheLimit) {
  const PrefixCase cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"abc", 2, "ab"},
      {"a", 0, ""},
      {"a\u00E9b", 2, "a"},          // never half a character
      {"ae\u0301x", 3, "a"},         // never a letter without its accent
      {"ae\u0301x", 4, "ae\u0301"},  //
      {"a\r\nb", 2, "a"},            // nor half a line break
      {"x\uAC00\u11A8", 6, "x"},     // a Hangul syllable and its trailing jamo: one cluster
      {"\U0001F1FA\U0001F1F8\U0001F1EB\U0001F1F7", 12, "\U0001F1FA\U0001F1F8"},  // flags in pairs
      {"a\xFF\xFE"
       "b",
       2, "a\xFF"},  // invalid bytes, one cluster each
      // The first cluster alone is longer: cut between its characters.
      {"e\u0301\u0302", 4, "e\u0301"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 8, "\U0001F468\u200D"},
      {"\u00E9\u0301", 1, ""},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(graphemePrefix(c.text, c.limit), c.expected)
        << testing::PrintToString(std::string(c.text)) << " cut to " << c.limit;
  }
}

TEST(GraphemePrefix, CutsATitleOfMarksWithinItsOnlyCluster) {
  std::string marks = "a";
  for (int i = 0; i < 50'000; ++i) marks += "\u0301";
  for (int i = 0; i < 50'000; ++i) marks += "\u0316";
  // The letter and as many two-byte accents as fit, never the first byte of the next one.
  std::string expected = "a";
  for (int i = 0; i < 2047; ++i) expected += "\u0301";
  EXPECT_EQ(graphemePrefix(marks, 4096), expected);
  EXPECT_EQ(graphemePrefix(marks, 4095), expected);
  // Behind a cluster that fits, the one that does not is left out whole.
  EXPECT_EQ(graphemePrefix("Hi " + marks, 4096), "Hi ");
}

// The boundaries of the conformance test: at every limit the cut is the last of them that fits,
// or, when even the first cluster does not, the last character boundary that does.
TEST(GraphemePrefix, AgreesWithTheConformanceTestAtEveryLimit) {
  const auto file = testdata::readFile("auxiliary/GraphemeBreakTest.txt");
  if (!file) GTEST_SKIP() << "GraphemeBreakTest.txt is not installed";
  int lines = 0;
  testdata::forEachDataLine(*file, [&](std::string_view line) {
    const BreakLine ends = readBreakLine(line);
    const std::string& text = ends.text;
    for (std::size_t limit = 0; limit <= text.size() + 1; ++limit) {
      const auto lastWithin = [limit](const std::vector<std::size_t>& list) {
        std::size_t last = 0;
        for (const std::size_t end : list) {
          if (end <= limit) last = end;
        }
        return last;
      };
      std::size_t expected = lastWithin(ends.clusterEnds);
      if (expected == 0) expected = lastWithin(ends.characterEnds);
      EXPECT_EQ(graphemePrefix(text, limit).size(), expected) << line << " cut to " << limit;
    }
    ++lines;
  });
  EXPECT_GT(lines, 500);
}

}  // namespace
}  // namespace platform::unicode
