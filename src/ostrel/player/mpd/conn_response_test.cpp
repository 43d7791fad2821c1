#include "ostrel/player/mpd/conn_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::player::mpd {
namespace {

TEST(ResponseLines, OnlyExactOKAndACKLinesEndAResponse) {
  const std::pair<std::string, ResponseLine> cases[] = {
      {"OK", ResponseLine::ok},           {"ACK [50@0] {play} No such song", ResponseLine::ack},
      {"ACK", ResponseLine::ack},         {"OK MPD 0.23.5", ResponseLine::content},
      {"ok", ResponseLine::content},      {"OK ", ResponseLine::content},
      {"list_OK", ResponseLine::content}, {"ACKNOWLEDGED: yes", ResponseLine::content},
      {"", ResponseLine::content},
  };
  for (const auto& [line, kind] : cases) {
    EXPECT_EQ(classifyResponseLine(line), kind) << line;
  }
}

TEST(ResponseLines, SplitAtTheFirstColonAndSpace) {
  struct Case {
    std::string line;
    bool split;
    std::string key;
    std::string value;
  };
  const Case cases[] = {
      {"file: music/a.flac", true, "file", "music/a.flac"},
      {"Title: a: b", true, "Title", "a: b"},
      {"time: 2:4", true, "time", "2:4"},
      {"x: ", true, "x", ""},
      {"k:  two spaces", true, "k", " two spaces"},
      {"a:b: c", true, "a:b", "c"},
      {"Key:", false, "", ""},
      {"Key:value", false, "", ""},
      {": value", false, "", ""},
      {"novalue", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Pair> got = splitPair(c.line);
    ASSERT_EQ(got.has_value(), c.split) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->key, c.key) << c.line;
    EXPECT_EQ(got->value, c.value) << c.line;
  }
}

TEST(ResponseLines, ALaterKeyWinsAndLinesWithoutPairAreSkipped) {
  KeyValues pairs;
  for (const char* line : {"x: 1", "skipped", ": skipped", "y: 2", "x: 3"}) addPair(pairs, line);
  EXPECT_EQ(pairs, (KeyValues{{"x", "3"}, {"y", "2"}}));
}

TEST(ResponseLines, AnACKLineBecomesAnErrorCarryingIt) {
  const platform::Error err = ackError("ACK [50@0] {play} No such song");
  EXPECT_EQ(err.message(), "mpd: ACK [50@0] {play} No such song");
  ASSERT_NE(err.as<ServerError>(), nullptr);
  EXPECT_EQ(err.as<ServerError>()->line, "ACK [50@0] {play} No such song");
}

TEST(ResponseLines, TheErrorNumberOfAnACKLine) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"ACK [4@0] {status} you don't have permission for \"status\"", kAckPermission},
      {"ACK [50@0] {play} No such song", 50},
      {"ACK [@0] {x} y", std::nullopt},
      {"ACK [4] {x} y", std::nullopt},
      {"ACK [4", std::nullopt},
      {"ACK", std::nullopt},
      {"OK", std::nullopt},
  };
  for (const auto& [line, code] : cases) EXPECT_EQ(ackCode(line), code) << line;
}

TEST(ResponseSize, TheBoundsLetEveryLineUpToThemAndNoneBeyond) {
  const std::string kLines = "mpd: response longer than 4096 lines";
  const std::string kBytes = "mpd: response longer than 1048576 bytes";
  struct Case {
    std::string name;
    std::vector<std::string> fit;  // all within the bounds, together
    std::string beyond;            // the line after them, which is not
    std::string error;
  };
  const Case cases[] = {
      {"lines", std::vector<std::string>(kMaxResponseLines, "x: 1"), "", kLines},
      {"bytes in one line", {}, std::string(kMaxResponseBytes + 1, 'x'), kBytes},
      {"bytes in many lines",
       {std::string(kMaxResponseBytes / 2, 'x'), std::string(kMaxResponseBytes / 2, 'y')},
       "z",
       kBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseSize size;
    for (const std::string& line : c.fit) ASSERT_FALSE(size.add(line).has_value());
    const std::optional<platform::Error> over = size.add(c.beyond);
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->message(), c.error);
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
