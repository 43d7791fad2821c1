#include "ostrel/main/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::main {
namespace {

using Outcome = ParsedFlags::Outcome;
using platform::log::Level;

ParsedFlags parse(std::vector<std::string_view> args) {
  return parseFlags(args);
}

TEST(ParseFlags, AcceptsTheFormsGoProgramsAccept) {
  const struct {
    std::vector<std::string_view> args;
    std::string configPath;
    bool debug;
    bool trace;
  } cases[] = {
      {{}, "", false, false},
      {{"-config", "a.conf"}, "a.conf", false, false},
      {{"--config", "a.conf"}, "a.conf", false, false},
      {{"-config=a.conf"}, "a.conf", false, false},
      {{"--config=a=b"}, "a=b", false, false},
      {{"-config="}, "", false, false},
      {{"-config", "-debug"}, "-debug", false, false},
      {{"-config", ""}, "", false, false},
      {{"-config", "a", "-config", "b"}, "b", false, false},
      {{"-debug"}, "", true, false},
      {{"--trace"}, "", false, true},
      {{"-debug", "-trace"}, "", true, true},
      {{"-debug=true", "-debug=0"}, "", false, false},
      {{"-debug=1", "-trace=t"}, "", true, true},
      {{"-debug=T", "-trace=TRUE"}, "", true, true},
      {{"-debug=True", "-trace=f"}, "", true, false},
      {{"-debug=F", "-trace=FALSE"}, "", false, false},
      {{"-debug=False", "-trace=false"}, "", false, false},
      // A boolean never takes the next argument; that argument ends the flags.
      {{"-debug", "false", "-trace"}, "", true, false},
      {{"run", "-debug"}, "", false, false},
      {{"-", "-debug"}, "", false, false},
      {{"--", "-debug"}, "", false, false},
      {{"-trace", "--", "-nonsense"}, "", false, true},
  };
  for (const auto& c : cases) {
    const ParsedFlags got = parse(c.args);
    std::string shown;
    for (const auto a : c.args) shown += std::string(a) + " ";
    ASSERT_EQ(got.outcome, Outcome::run) << shown << got.message;
    EXPECT_EQ(got.flags.configPath, c.configPath) << shown;
    EXPECT_EQ(got.flags.debug, c.debug) << shown;
    EXPECT_EQ(got.flags.trace, c.trace) << shown;
  }
}

TEST(ParseFlags, ReportsBadCommandLines) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view message;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose=2"}, "flag provided but not defined: -verbose"},
      {{"-Config", "a"}, "flag provided but not defined: -Config"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"-debug", "--config"}, "flag needs an argument: -config"},
      {{"-debug=x"}, R"(invalid boolean value "x" for -debug: parse error)"},
      {{"-trace="}, R"(invalid boolean value "" for -trace: parse error)"},
      {{"-trace=yes\n"}, R"(invalid boolean value "yes\n" for -trace: parse error)"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      // Parsing stops at the first problem.
      {{"-y", "-h"}, "flag provided but not defined: -y"},
  };
  for (const auto& c : cases) {
    const ParsedFlags got = parse(c.args);
    EXPECT_EQ(got.outcome, Outcome::error) << c.message;
    EXPECT_EQ(got.message, c.message);
  }
}

TEST(ParseFlags, HelpInAnyFormAsksForTheUsage) {
  for (const std::string_view h : {"-h", "--h", "-help", "--help", "-h=x"}) {
    EXPECT_EQ(parse({"-debug", h, "-x"}).outcome, Outcome::help) << h;
  }
}

TEST(Usage, ListsTheFlagsAlphabetically) {
  EXPECT_EQ(usage("./ostrel"),
            "Usage of ./ostrel:\n"
            "  -config string\n"
            "    \tconfiguration file path (default: auto detect)\n"
            "  -debug\n"
            "    \tenable debug log messages\n"
            "  -trace\n"
            "    \tenable trace log messages (very noisy!)\n");
}

TEST(LogLevel, TraceWinsOverDebug) {
  EXPECT_EQ(logLevel({"", false, false}), Level::info);
  EXPECT_EQ(logLevel({"", true, false}), Level::debug);
  EXPECT_EQ(logLevel({"", false, true}), Level::trace);
  EXPECT_EQ(logLevel({"", true, true}), Level::trace);
}

}  // namespace
}  // namespace ostrel::main
