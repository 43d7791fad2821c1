#include "ostrel/player/mpd/conn_password.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::player::mpd {
namespace {

TEST(CommandArgument, QuotesOnlyWhatMPDWouldSplitOrMisread) {
  const std::pair<std::string, std::string> cases[] = {
      {"secret", "secret"},
      {"s3cr3t@home!", "s3cr3t@home!"},
      {"grüße", "grüße"},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"it's", "\"it's\""},
      {"", "\"\""},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(commandArgument(value), want) << value;
  }
}

TEST(PasswordCommand, RefusesPasswordsThatWouldEndTheLine) {
  EXPECT_EQ(passwordCommand("secret").value_or("?"), "password secret");
  EXPECT_EQ(passwordCommand("my secret").value_or("?"), "password \"my secret\"");
  for (const std::string& bad :
       {std::string("a\nclear"), std::string("a\rb"), std::string("a\0b", 3), std::string("\n")}) {
    const platform::Status valid = validatePassword(bad);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().message(),
              "mpd: the password holds a line break or NUL character, which MPD cannot receive");
    EXPECT_FALSE(passwordCommand(bad));
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
