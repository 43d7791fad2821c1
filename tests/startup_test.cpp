// The built daemon from its command line to its configuration: flags, the start line in both
// forms, the configuration search and the fatal ends, observed as a user sees them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;

#if defined(__aarch64__)
// The preprocessor picks one value for the machine the tests are built on. There is no fallback
// branch, so on any other architecture the name stays undeclared and the build stops where
// startLine() uses it.
constexpr std::string_view kHostArch = "arm64";
#elif defined(__arm__)
constexpr std::string_view kHostArch = "arm";
#elif defined(__x86_64__)
constexpr std::string_view kHostArch = "amd64";
#elif defined(__i386__)
constexpr std::string_view kHostArch = "386";
#endif

// Compared byte for byte with the program's output, so the tabs and the final newline count as
// much as the words.
constexpr std::string_view kUsage =
    "Usage of ostrel:\n"
    "  -config string\n"
    "    \tconfiguration file path (default: auto detect)\n"
    "  -debug\n"
    "    \tenable debug log messages\n"
    "  -trace\n"
    "    \tenable trace log messages (very noisy!)\n";

// The smallest configuration the loader accepts.
constexpr std::string_view kValidConfig = R"(display {
  left {
    type = "ssd1306"
    size = "128x64"
  }
  right {
    type = "ssd1306"
    size = "128x64"
  }
  color {
    type = "none"
    size = "0x0"
  }
}
input {
  encoder {
    type = "none"
  }
}
audio {
  type = "file"
}
player {
  type = ""
}
)";

// The closing Z matches only in UTC, which SetUp arranges with TZ=UTC0. A test that changes the
// zone needs a pattern of its own.
constexpr std::string_view kTime = R"re(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")re";

// Each test gets a scratch tree: `work` is the working directory, `home` the home directory,
// and XDG_CONFIG_DIRS points into the tree so that the machine's /etc/xdg stays out of it.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and root_
    // may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "ostrel-startup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "home");
    // The order is fixed: tests replace TZ as env_[0] and XDG_CONFIG_DIRS as env_[2]. New
    // variables belong at the end.
    env_ = {"TZ=UTC0", "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_DIRS=" + (root_ / "sys").string()};
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes a file under the scratch tree, making its directories.
  void put(const std::string& relative, std::string_view content = kValidConfig) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, so the content is flushed and
    // closed before a test starts the program.
    std::ofstream(path) << content;
  }

  std::string under(const std::string& relative) const { return (root_ / relative).string(); }

  // Runs the daemon in `work` with the current env_, so changes a test makes to env_ count from
  // the next run. A timeout is recorded as a failure, but the result is still returned for the
  // caller's own checks.
  ProgramRun run(std::vector<std::string> args, bool terminal = false) const {
    ProgramLaunch launch;
    launch.binary = OSTREL_BINARY;
    launch.argv = {"ostrel"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = env_;
    launch.workingDir = (root_ / "work").string();
    launch.terminal = terminal;
    ProgramRun result = runProgram(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // The path named by the "found configuration file" trace line of a -trace run.
  std::string found(std::vector<std::string> args = {}) const {
    // The line searched for below is a trace message, so without this flag there would be nothing
    // to match.
    args.insert(args.begin(), "-trace");
    const ProgramRun r = run(args);
    std::smatch m;
    if (!std::regex_search(r.output, m,
                           std::regex(R"(msg="found configuration file" name=(\S+))"))) {
      // Returning the whole output makes a failed comparison show what the program said instead.
      return "<none>: " + r.output;
    }
    // The match points into r.output. Converting it to a string here copies the path before r is
    // destroyed.
    return m[1];
  }

  fs::path root_;
  std::vector<std::string> env_;
};

// Returns regex text, not literal text, hence the escaped dots in the version. Callers join it
// with further patterns before building the regex.
std::string startLine() {
  return std::string(kTime) + R"( level=info msg="Ostrel starting" host_arch=)" +
         std::string(kHostArch) + " host_os=linux version=1\\.0\\.0-dev\n";
}

TEST_F(Startup, HelpPrintsTheUsageAndSucceeds) {
  for (const std::string h : {"-h", "--help"}) {
    const ProgramRun r = run({h});
    EXPECT_EQ(r.status, 0) << h;
    EXPECT_EQ(r.output, kUsage) << h;
  }
}

TEST_F(Startup, BadCommandLinesPrintTheProblemAndTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"-debug=x"}, "invalid boolean value \"x\" for -debug: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run(c.args);
    // Status 2 sets a bad command line apart from failures after the start line, which end with 1.
    EXPECT_EQ(r.status, 2) << c.message;
    // Exact equality also shows that no start line is logged before the flags have been accepted.
    EXPECT_EQ(r.output, c.message + "\n" + std::string(kUsage));
  }
}

TEST_F(Startup, PlainStartLineThenTheControllerIsBuilt) {
  // A loaded configuration goes on to the controller; a player type nobody registered stops
  // it there, the same way on every machine.
  std::string config(kValidConfig);
  // The 9 is the length of `type = ""`. The search lands on the player block because the other
  // types have text between their quotes.
  config.replace(config.find(R"(type = "")"), 9, R"(type = "nothere")");
  put("work/ostrel.conf", config);
  const ProgramRun r = run({});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(std::regex_match(
      r.output, std::regex(startLine() + std::string(kTime) +
                           R"( level=info msg="configuration loaded" path=ostrel\.conf\n)" +
                           std::string(kTime) +
                           R"( level=warning msg="player type not found" type=nothere\n)" +
                           std::string(kTime) +
                           R"( level=fatal msg="host setup failed" )"
                           R"(error="player \\"nothere\\" can not be found")"
                           "\n")))
      << r.output;
}

TEST_F(Startup, StartLineCarriesTheLocalOffset) {
  // POSIX zones count westwards, so ABC-1 lies one hour east of UTC and is printed as +01:00.
  env_[0] = "TZ=ABC-1";
  put("work/ostrel.conf");
  const ProgramRun r = run({});
  EXPECT_TRUE(std::regex_search(
      r.output, std::regex(R"(^time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+01:00" level=info )")))
      << r.output;
}

TEST_F(Startup, TerminalFormOnAPseudoTerminal) {
  const ProgramRun r = run({"-config", under("missing.conf")}, true);
  EXPECT_EQ(r.status, 1);
  // The message is padded to 44 columns: "Ostrel starting" has 15 characters and takes 29 spaces,
  // while the 34 characters of the fatal message below take 10. One more space precedes the first
  // field.
  const std::string start = "\x1b[36mINFO\x1b[0m[0000] Ostrel starting" + std::string(29, ' ') +
                            " \x1b[36mhost_arch\x1b[0m=" + std::string(kHostArch) +
                            " \x1b[36mhost_os\x1b[0m=linux \x1b[36mversion\x1b[0m=1.0.0-dev\n";
  // This must stop the test on failure, since substr() below throws when the output is shorter
  // than the start line.
  ASSERT_TRUE(r.output.starts_with(start)) << r.output;
  const std::string fatal = "\x1b[31mFATA\x1b[0m[0000] configuration file contains errors" +
                            std::string(10, ' ') + " \x1b[31merror\x1b[0m=\"open " +
                            under("missing.conf") + ": ";
  EXPECT_TRUE(r.output.substr(start.size()).starts_with(fatal)) << r.output;
}

TEST_F(Startup, SearchPrefersUserThenSystemThenWorkingDirectory) {
  put("work/ostrel.conf");
  put("sys/ostrel.conf");
  put("home/.config/ostrel.cfg");
  // The user's .cfg beats the system's .conf, so the directory outranks the extension.
  EXPECT_EQ(found(), under("home/.config/ostrel.cfg"));

  env_.push_back("XDG_CONFIG_HOME=" + under("xdg-home"));
  put("xdg-home/ostrel.cfg");
  EXPECT_EQ(found(), under("xdg-home/ostrel.cfg"));

  fs::remove(under("xdg-home/ostrel.cfg"));
  // The file in home/.config still exists here. Passing over it shows that XDG_CONFIG_HOME
  // replaces that directory instead of adding to it.
  EXPECT_EQ(found(), under("sys/ostrel.conf"));

  fs::remove(under("sys/ostrel.conf"));
  EXPECT_EQ(found(), "ostrel.conf");
}

TEST_F(Startup, SearchPrefersConfToCfgAndSkipsDirectories) {
  put("sys/ostrel.cfg");
  put("sys/ostrel.conf");
  EXPECT_EQ(found(), under("sys/ostrel.conf"));

  fs::remove(under("sys/ostrel.conf"));
  // A directory now holds the preferred name, so the search has to move on to the .cfg file.
  fs::create_directories(under("sys/ostrel.conf"));
  EXPECT_EQ(found(), under("sys/ostrel.cfg"));
}

TEST_F(Startup, SearchFollowsLinks) {
  put("elsewhere/real.conf");
  fs::create_directories(under("sys"));
  fs::create_symlink(under("elsewhere/real.conf"), under("sys/ostrel.conf"));
  fs::create_symlink(under("nowhere"), under("work/ostrel.conf"));  // dangling: skipped
  // The path reported is that of the link, not of its target.
  EXPECT_EQ(found(), under("sys/ostrel.conf"));
  fs::remove(under("sys/ostrel.conf"));
  put("work/ostrel.cfg");
  // Only now does the search reach the dangling ostrel.conf in `work`, and it goes on to the .cfg
  // beside it.
  EXPECT_EQ(found(), "ostrel.cfg");
}

TEST_F(Startup, EmptyPieceOfSystemDirsMeansTheWorkingDirectory) {
  // The value has the form a::b, which splits into a, an empty piece and b. Directory a does not
  // exist, and b holds a file so that a search ignoring the empty piece would find that one first.
  env_[2] = "XDG_CONFIG_DIRS=" + under("a") + "::" + under("b");
  put("b/ostrel.conf");
  put("work/ostrel.cfg");
  EXPECT_EQ(found(), "ostrel.cfg");
}

TEST_F(Startup, NoConfigurationFoundIsFatal) {
  // An empty -config value must act like no flag at all and start the search.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-config="}}) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(
        r.output, std::regex(startLine() + std::string(kTime) +
                             R"( level=fatal msg="could not auto detect configuration file; )"
                             R"(supply one with -config")"
                             "\n")))
        << r.output;
  }
}

TEST_F(Startup, UnreadableOrBadConfigurationIsFatal) {
  put("work/bad.conf", "bad\n");
  // Neither waits for a writer nor reads for ever.
  ASSERT_EQ(::mkfifo(under("work/fifo.conf").c_str(), 0600), 0);
  // The error texts are spliced into a regex. The unescaped dots in the paths still match
  // themselves.
  const struct {
    std::vector<std::string> args;
    std::string error;  // pattern of the error field's text
  } cases[] = {
      {{"-config", under("missing.conf")}, "open " + under("missing.conf") + ": .+"},
      {{"-config", under("work/fifo.conf")},
       "read " + under("work/fifo.conf") + ": is a named pipe, not a regular file"},
      {{"-config", "/dev/zero"}, "read /dev/zero: is a character device, not a regular file"},
      {{"-config=bad.conf"}, "bad\\.conf:1,.+"},
      // The value of -config is taken even when it reads like a flag; the level stays info.
      {{"-config", "-debug"}, "open -debug: .+"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.status, 1);
    // The match covers the whole output, so a debug line after `-config -debug` would fail the
    // case.
    EXPECT_TRUE(std::regex_match(
        r.output, std::regex(startLine() + std::string(kTime) +
                             R"( level=fatal msg="configuration file contains errors" error=")" +
                             c.error + "\"\n")))
        << r.output;
  }
}

TEST_F(Startup, LevelFlagsOpenTheQuieterLines) {
  put("work/ostrel.conf");
  // Gives a pair: whether debug lines appeared, then whether trace lines did.
  const auto levels = [&](std::vector<std::string> args) {
    const std::string out = run(std::move(args)).output;
    return std::make_pair(out.find("level=debug") != std::string::npos,
                          out.find("level=trace") != std::string::npos);
  };
  EXPECT_EQ(levels({}), std::make_pair(false, false));
  EXPECT_EQ(levels({"-debug"}), std::make_pair(true, false));
  // With both flags given, trace wins in either order, and it includes the debug lines.
  EXPECT_EQ(levels({"-trace", "-debug"}), std::make_pair(true, true));
  EXPECT_EQ(levels({"-debug", "-trace"}), std::make_pair(true, true));
  EXPECT_EQ(levels({"-debug=false", "-trace=false"}), std::make_pair(false, false));
}

}  // namespace
}  // namespace ostrel::tests
