#include "platform/net/line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::net {
namespace {

// Feeds `bytes` one at a time, as a slow peer would, and collects the lines.
std::vector<std::string> splitSlowly(LineBuffer& buffer, std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    buffer.append(std::string_view(&c, 1));
    for (auto next = buffer.next(); next && *next; next = buffer.next()) lines.push_back(**next);
  }
  return lines;
}

TEST(LineBuffer, DropsTheLineFeedAndOneCarriageReturnBeforeIt) {
  LineBuffer buffer(64);
  const std::vector<std::string> lines =
      splitSlowly(buffer, "OK MPD 0.23.5\nfile: a.flac\r\n\n\r\na\rb\n\r\r\nunfinished");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"OK MPD 0.23.5", "file: a.flac", "", "", "a\rb", "\r"}));
  EXPECT_EQ(buffer.pending(), std::string("unfinished").size());
}

TEST(LineBuffer, TakesManyLinesFromOneChunk) {
  LineBuffer buffer(64);
  buffer.append("a\nb\r\nc\n");
  std::vector<std::string> lines;
  for (auto next = buffer.next(); next && *next; next = buffer.next()) lines.push_back(**next);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(buffer.pending(), 0U);
}

TEST(LineBuffer, AcceptsLinesUpToTheLimit) {
  for (const std::string end : {"\n", "\r\n"}) {
    LineBuffer buffer(8);
    buffer.append(std::string(8, 'x') + end);
    const auto next = buffer.next();
    ASSERT_TRUE(next && *next);
    EXPECT_EQ(**next, std::string(8, 'x'));
  }
}

TEST(LineBuffer, RefusesALongerLine) {
  LineBuffer buffer(8);
  buffer.append(std::string(9, 'x') + "\n");
  const auto next = buffer.next();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().max, 8U);
  EXPECT_EQ(buffer.pending(), 0U);
}

TEST(LineBuffer, RefusesAnEndlessLineBeforeItEnds) {
  LineBuffer buffer(8);
  buffer.append(std::string(9, 'x'));  // could still be 8 bytes and a carriage return
  EXPECT_TRUE(buffer.next().has_value());
  buffer.append("x");
  EXPECT_FALSE(buffer.next().has_value());
  EXPECT_EQ(buffer.pending(), 0U);
}

}  // namespace
}  // namespace platform::net
