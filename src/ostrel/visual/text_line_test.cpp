#include "ostrel/visual/text_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/visual/golden_for_test.h"

namespace ostrel::visual {
namespace {

using testing::art;

// The line drawn with its baseline at 11 on a bitmap just wide enough.
std::string drawn(const TextLine& line, int width = 140) {
  const pixel::Rectangle r{{0, 0}, {width, 13}};
  pixel::VerticalLSB b = pixel::NewVerticalLSB(r);
  line.draw(b, 0, 11, r);
  return art(b);
}

TEST(TextLine, EachGraphemeClusterTakesOneCellAndMissingOnesShowTheReplacement) {
  const struct {
    const char* name;
    std::string text;
    std::string lookalike;  // drawn the same
    int cells;
  } cases[] = {
      {"plain", "Alpha", "Alpha", 5},
      {"decomposed accents compose", "Ame\u0301lie", "Am\u00E9lie", 6},
      {"a mark without a precomposed form goes over its letter", "q\u0301", "", 1},
      {"two marks on one letter", "e\u0301\u0302", "", 1},
      {"a character the face lacks", "\u4E2D!", "\uFFFD!", 2},
      {"an emoji sequence joined by ZWJ is one replacement", "\U0001F469\u200D\U0001F4BB", "\uFFFD",
       1},
      {"a letter with a mark the face lacks is one replacement", "a\u0315", "\uFFFD", 1},
      {"a byte that is not UTF-8",
       "a\xFF"
       "b",
       "a\uFFFD"
       "b",
       3},
      {"a control character", "a\tb",
       "a\uFFFD"
       "b",
       3},
      {"Greek, Cyrillic, Hebrew", "\u03A8\u0416\u05D0", "\u03A8\u0416\u05D0", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLine line(c.text);
    EXPECT_EQ(line.width(), c.cells * 7 - 1);
    if (!c.lookalike.empty()) {
      EXPECT_EQ(drawn(line), drawn(TextLine(c.lookalike)));
    }
  }
  // The mark really is drawn: the cell differs from the bare letter.
  EXPECT_NE(drawn(TextLine("q\u0301")), drawn(TextLine("q")));
  EXPECT_TRUE(TextLine("").empty());
  EXPECT_EQ(TextLine("").width(), 0);
}

TEST(TextLine, CutsOnlyBetweenClusters) {
  // "ab" then a Thai consonant with SARA AM, two spacing characters in one cluster: 4 cells.
  const TextLine thai("ab\u0E01\u0E33");
  ASSERT_EQ(thai.width(), 27);
  EXPECT_EQ(thai.clusterStarts(), (std::vector<int>{0, 7, 14}));
  EXPECT_EQ(thai.fittingWidth(27), 27);
  EXPECT_EQ(thai.fittingWidth(26), 13);  // not 20: that would split the cluster
  EXPECT_EQ(thai.tailStart(13), 14);
  EXPECT_EQ(thai.tailStart(12), 27);  // no whole cluster fits

  const TextLine ten("abcdefghij");
  EXPECT_EQ(ten.fittingWidth(30), 27);
  EXPECT_EQ(ten.tailStart(30), 42);
  EXPECT_EQ(ten.tailStart(100), 0);
}

TEST(TextLine, DrawsOnlyInsideTheClipAndFromAnyOffset) {
  const TextLine line("0123456789");
  const pixel::Rectangle r{{0, 0}, {30, 13}};
  pixel::VerticalLSB shifted = pixel::NewVerticalLSB(r);
  line.draw(shifted, -14, 11, r);  // "23456…" from column 0
  pixel::VerticalLSB direct = pixel::NewVerticalLSB(r);
  TextLine("23456789").draw(direct, 0, 11, r);
  EXPECT_EQ(art(shifted), art(direct));

  pixel::VerticalLSB clipped = pixel::NewVerticalLSB(r);
  line.draw(clipped, 0, 11, {{7, 0}, {13, 13}});
  pixel::VerticalLSB one = pixel::NewVerticalLSB(r);
  TextLine(" 1").draw(one, 0, 11, r);
  EXPECT_EQ(art(clipped), art(one));
}

}  // namespace
}  // namespace ostrel::visual
