#include "platform/log/line.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::log {
namespace {

// 2026-12-15 20:32:20.25 UTC.
text::Time stamp() {
  return text::Time::fromUnix(1797366740, 250'000'000, {"UTC", 0});
}

TEST(LogValue, BareOnlyForTheSafeCharacters) {
  const struct {
    std::string_view value;
    std::string_view want;
  } cases[] = {
      {"amd64", "amd64"},
      {"1.0.0-dev", "1.0.0-dev"},
      {"a_b/c@d^e+f", "a_b/c@d^e+f"},
      {"", ""},
      {"two words", R"("two words")"},
      {"localhost:6600", R"("localhost:6600")"},
      {"a=b", R"("a=b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak", R"("line\nbreak")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff", R"("\xff")"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendValue(out, c.value);
    EXPECT_EQ(out, c.want) << c.value;
  }
}

TEST(PlainLine, StartLineReadsExactly) {
  const std::vector<Field> fields{
      {"host_arch", "amd64"}, {"host_os", "linux"}, {"version", "1.0.0-dev"}};
  EXPECT_EQ(plainLine(stamp(), Level::info, "Ostrel starting", fields),
            "time=\"2026-12-15T20:32:20Z\" level=info msg=\"Ostrel starting\" host_arch=amd64 "
            "host_os=linux version=1.0.0-dev\n");
}

TEST(PlainLine, LeavesOutAnEmptyMessageAndWritesEmptyValuesBare) {
  const std::vector<Field> fields{{"error", ""}, {"type", "mpd"}};
  EXPECT_EQ(plainLine(stamp(), Level::warning, "", fields),
            "time=\"2026-12-15T20:32:20Z\" level=warning error= type=mpd\n");
}

TEST(PlainLine, StampsLocalTimeWithItsOffset) {
  const text::Time cet = text::Time::fromUnix(1797366740, 0, {"CET", 3600});
  EXPECT_EQ(plainLine(cet, Level::fatal, "bye", {}),
            "time=\"2026-12-15T21:32:20+01:00\" level=fatal msg=bye\n");
}

TEST(TerminalLine, StartLineReadsExactly) {
  const std::vector<Field> fields{
      {"host_arch", "amd64"}, {"host_os", "linux"}, {"version", "1.0.0-dev"}};
  EXPECT_EQ(terminalLine(0, Level::info, "Ostrel starting", fields),
            "\x1b[36mINFO\x1b[0m[0000] Ostrel starting" + std::string(44 - 15, ' ') +
                " \x1b[36mhost_arch\x1b[0m=amd64 \x1b[36mhost_os\x1b[0m=linux"
                " \x1b[36mversion\x1b[0m=1.0.0-dev\n");
}

TEST(TerminalLine, LevelWordAndColourFollowTheLevel) {
  const struct {
    Level level;
    std::string_view head;
  } cases[] = {
      {Level::panic, "\x1b[31mPANI\x1b[0m"}, {Level::fatal, "\x1b[31mFATA\x1b[0m"},
      {Level::error, "\x1b[31mERRO\x1b[0m"}, {Level::warning, "\x1b[33mWARN\x1b[0m"},
      {Level::info, "\x1b[36mINFO\x1b[0m"},  {Level::debug, "\x1b[37mDEBU\x1b[0m"},
      {Level::trace, "\x1b[37mTRAC\x1b[0m"},
  };
  const std::vector<Field> fields{{"k", "v w"}};
  for (const auto& c : cases) {
    const std::string line = terminalLine(7, c.level, "m", fields);
    const std::string colour(c.head.substr(0, 5));
    EXPECT_EQ(line, std::string(c.head) + "[0007] m" + std::string(43, ' ') + " " + colour +
                        "k\x1b[0m=\"v w\"\n");
  }
}

TEST(TerminalLine, PadsByCharactersAndNeverCuts) {
  // Five two-byte characters and "!" read as six characters, not eleven.
  const std::string accented = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9!";
  EXPECT_EQ(terminalLine(12345, Level::info, accented, {}),
            "\x1b[36mINFO\x1b[0m[12345] " + accented + std::string(38, ' ') + "\n");
  const std::string longMessage(50, 'x');
  EXPECT_EQ(terminalLine(0, Level::info, longMessage, {}),
            "\x1b[36mINFO\x1b[0m[0000] " + longMessage + "\n");
}

}  // namespace
}  // namespace platform::log
