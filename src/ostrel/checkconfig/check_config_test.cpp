// ostrel-check-config as the service meets it: its exit status decides whether a start goes on
// (0), is skipped (1 to 254), or fails (255 and signals), so each way out is pinned here.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "program_runner.h"

namespace ostrel::checkconfig {
namespace {

namespace fs = std::filesystem;
using tests::ProgramLaunch;
using tests::ProgramRun;

// A configuration that loads gives no warning or worse.
constexpr const char* kQuiet = R"((time=\S+ level=(info|debug) .*\n)*)";

TEST(CheckConfig, ExitStatusSaysWhetherOstrelWouldGoOn) {
  std::string pattern = (fs::temp_directory_path() / "ostrel-check-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "found");
  fs::create_directories(root / "empty");
  const std::string example = OSTREL_EXAMPLES_DIR "/ostrel.conf";
  fs::copy_file(example, root / "found/ostrel.conf");
  std::ofstream(root / "faulty.conf") << "display {\n  left {\n    flips = true\n";

  const struct {
    std::vector<std::string> args;
    std::string configDirs;  // XDG_CONFIG_DIRS, for the search
    int status;
    std::string output;  // a pattern for standard error
  } cases[] = {
      {{"-config", example}, "empty", 0, kQuiet},
      {{}, "found", 0, kQuiet},
      {{"-config", (root / "faulty.conf").string()},
       "found",
       1,
       R"(time=\S+ level=fatal msg="configuration file contains errors" error=".*faulty\.conf:.*"\n)"},
      {{"-config", (root / "missing.conf").string()},
       "found",
       1,
       R"(time=\S+ level=fatal msg="configuration file contains errors" error="open .*missing\.conf: .*"\n)"},
      {{},
       "empty",
       1,
       R"(time=\S+ level=fatal msg="could not auto detect configuration file; supply one with -config"\n)"},
      {{"-x"},
       "found",
       2,
       R"(flag provided but not defined: -x\nUsage of ostrel-check-config:\n(.|\n)*)"},
      {{"-h"}, "found", 0, R"(Usage of ostrel-check-config:\n  -config string\n(.|\n)*)"},
  };
  for (const auto& c : cases) {
    ProgramLaunch launch;
    launch.binary = OSTREL_CHECK_CONFIG_BINARY;
    launch.argv = {"ostrel-check-config"};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    launch.env = {"TZ=UTC0", "HOME=" + (root / "empty").string(),
                  "XDG_CONFIG_DIRS=" + (root / c.configDirs).string()};
    launch.workingDir = (root / "empty").string();
    const ProgramRun r = tests::runProgram(launch);
    const std::string what = c.args.empty() ? "search in " + c.configDirs : c.args.front();
    EXPECT_FALSE(r.timedOut) << what;
    EXPECT_EQ(r.status, c.status) << what << ": " << r.output;
    EXPECT_TRUE(std::regex_match(r.output, std::regex(c.output))) << what << ": " << r.output;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace ostrel::checkconfig
