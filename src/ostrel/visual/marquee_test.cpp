#include "ostrel/visual/marquee.h"

#include <gtest/gtest.h>

namespace ostrel::visual {
namespace {

using namespace std::chrono_literals;

TEST(Marquee, StandsSlidesStandsAndStartsAgain) {
  // 30 pixels to travel take two seconds at 15 pixels a second; a cycle lasts six.
  const struct {
    std::chrono::nanoseconds since;
    int offset;
    bool resting;
  } cases[] = {
      {0s, 0, true},   {1999ms, 0, true},   {2s, 0, false}, {2067ms, 1, false},
      {3s, 15, false}, {3999ms, 29, false}, {4s, 30, true}, {5999ms, 30, true},
      {6s, 0, true},   {9s, 15, false},     {-1s, 0, true},
  };
  for (const auto& c : cases) {
    const Marquee::Position at = Marquee::at(30, c.since);
    EXPECT_EQ(at.offset, c.offset) << c.since.count();
    EXPECT_EQ(at.resting, c.resting) << c.since.count();
  }
}

TEST(Marquee, ALineThatFitsNeverMoves) {
  for (const auto since : {0s, 3s, 1000s}) {
    EXPECT_EQ(Marquee::at(0, since).offset, 0);
    EXPECT_TRUE(Marquee::at(0, since).resting);
  }
}

}  // namespace
}  // namespace ostrel::visual
