#include "ostrel/player/mpd/version.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::player::mpd {
namespace {

TEST(ParseVersion, ReadsThreeIntegers) {
  const std::pair<std::string, Version> cases[] = {
      {"0.23.5", {0, 23, 5}},
      {"0.24.0", {0, 24, 0}},
      {"1.007.+2", {1, 7, 2}},
      {"-1.0.2147483647", {-1, 0, 2147483647}},
      {"0.0.-2147483648", {0, 0, -2147483648}},
  };
  for (const auto& [text, want] : cases) {
    const platform::Result<Version> got = ParseVersion(text);
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(*got, want) << text;
  }
  EXPECT_EQ((Version{0, 23, 5}).String(), "0.23.5");
}

TEST(ParseVersion, ReportsTheFirstProblem) {
  const std::pair<std::string, std::string> cases[] = {
      {"0.24", "mpd: unexpected version \"0.24\""},
      {"", "mpd: unexpected version \"\""},
      {"0.23.5.1", "mpd: unexpected version \"0.23.5.1\""},
      {"0.x.5", "strconv.Atoi: parsing \"x\": invalid syntax"},
      {"0..5", "strconv.Atoi: parsing \"\": invalid syntax"},
      {"0.23. 5", "strconv.Atoi: parsing \" 5\": invalid syntax"},
      {"0.23.-", "strconv.Atoi: parsing \"-\": invalid syntax"},
      {"y.x.5", "strconv.Atoi: parsing \"y\": invalid syntax"},
      {"0.2147483648.0", "strconv.Atoi: parsing \"2147483648\": value out of range"},
      {"0.0.-2147483649", "strconv.Atoi: parsing \"-2147483649\": value out of range"},
      {"0.0.\"", "strconv.Atoi: parsing \"\\\"\": invalid syntax"},
  };
  for (const auto& [text, error] : cases) {
    const platform::Result<Version> got = ParseVersion(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message(), error);
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
