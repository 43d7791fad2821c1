// ostrel-check-config as the service meets it: its exit status decides whether a start goes on
// (0), is skipped (1 to 254), or fails (255 and signals), so each way out is pinned here.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "program_runner.h"

namespace ostrel::checkconfig {
namespace {

namespace fs = std::filesystem;
using tests::ProgramLaunch;
using tests::ProgramRun;

// A configuration that ostrel would run with gives no warning or worse, and says so last.
std::string okFor(const std::string& path) {
  return R"((time=\S+ level=(info|debug) .*\n)*configuration OK: )" + path + "\n";
}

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
      {{"-config", example}, "empty", 0, okFor(example)},
      {{}, "found", 0, okFor((root / "found/ostrel.conf").string())},
      {{"-config", (root / "faulty.conf").string()},
       "found",
       1,
       R"((.*faulty\.conf:.*\n)+time=\S+ level=fatal msg="configuration file contains errors" error=".*faulty\.conf:.*"\n)"},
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

// A scratch folder with an example of examples/ changed as a test says.
class CheckConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-check-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The example with the first `from` replaced by `to`, written as ostrel.conf.
  std::string exampleWith(const std::string& example, const std::string& from,
                          const std::string& to) const {
    std::ifstream in(std::string(OSTREL_EXAMPLES_DIR "/") + example);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << example << ": " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    std::string path = (root_ / "ostrel.conf").string();
    std::ofstream(path) << text;
    return path;
  }

  ProgramRun run(const std::string& binary, const std::string& path) const {
    ProgramLaunch launch;
    launch.binary = binary;
    launch.argv = {fs::path(binary).filename().string(), "-config", path};
    launch.env = {"TZ=UTC0", "HOME=" + root_.string(), "OSTREL_SIM_TERMINAL=0"};
    launch.workingDir = root_.string();
    return tests::runProgram(launch);
  }

  fs::path root_;
};

// The `error` field of the output's last line when that is the fatal "host setup failed", as
// the log writes it (quoted), or "" when it is not.
std::string setupError(const std::string& output) {
  static const std::regex kFatal(R"(level=fatal msg="host setup failed" error=(.*)\n$)");
  std::smatch m;
  return std::regex_search(output, m, kFatal) ? m[1].str() : "";
}

TEST_F(CheckConfigFile, WhatStopsTheDaemonStopsTheCheckWithTheDaemonsWords) {
  const std::string left = "error loading left display driver: ";
  const struct {
    std::string example;
    std::string from;
    std::string to;
    std::string error;  // as the log quotes it
  } cases[] = {
      {"ostrel.conf", R"(type = "ssd1306")", R"(type = "SSD1306")",
       left + R"(display driver \"SSD1306\" is unknown)"},
      {"ostrel.conf", R"(mode = "i2c")", R"(mode = "I2C")",
       left + R"(invalid display mode \"I2C\")"},
      {"ostrel.conf", R"("128x64")", R"("128x60")", left + "invalid height 60"},
      {"ostrel.conf", R"("128x64")", R"("128 x 64")",
       left + R"(strconv.ParseInt: parsing \"128 \": invalid syntax)"},
      {"ostrel-spi.conf", R"("GPIO24")", R"("GPIO99")", left + R"(invalid dc pin \"GPIO99\")"},
      {"ostrel-spi.conf", R"("GPIO24")", R"("gpio24")", left + R"(invalid dc pin \"gpio24\")"},
      {"ostrel-spi.conf", R"("GPIO24")", R"("GPIO 24")", left + R"(invalid dc pin \"GPIO 24\")"},
      {"ostrel-spi.conf", R"("GPIO25")", R"("P1_99")", left + R"(invalid reset pin \"P1_99\")"},
      {"ostrel-spi.conf", R"(reset = "GPIO25")", "", left + R"(invalid reset pin \"\")"},
      {"ostrel.conf", R"(type = "mpd")", R"(type = "mpdd")", R"(player \"mpdd\" can not be found)"},
      {"ostrel.conf", "localhost:6600", ":66000", "address localhost:66000: invalid port"},
      {"ostrel-spi.conf", R"(port  = "SPI0.0")", "port = \"SPI0.0\"\n    frequency = \"10 MHz\"",
       left + R"(invalid frequency \"10 MHz\": parse frequency \"10 MHz\": unknown unit \" MHz\")"},
      {"ostrel-spi.conf", R"("SPI0.0")", R"("SPI0.2")",
       left + R"(invalid SPI port \"SPI0.2\": unknown SPI port \"SPI0.2\" (this host has )"
              R"(SPI0.0, SPI0.1))"},
      // The panel keys come under the same checks.
      {"sh1106.conf", "# offset   = 2", "offset = 5",
       left + R"(invalid offset 5: expected 0 to 4 for a width of 128)"},
      {"ostrel.conf", R"(size = "128x64")", "size = \"128x64\"\n    contrast = 300",
       left + R"(invalid contrast 300: expected 0 to 255)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.example + ": " + c.to);
    const std::string path = exampleWith(c.example, c.from, c.to);
    const ProgramRun check = run(OSTREL_CHECK_CONFIG_BINARY, path);
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_EQ(setupError(check.output), "\"" + c.error + "\"") << check.output;
    // The daemon on the virtual board, whose pins, bus and ports a Raspberry Pi's header names
    // as the check does off a board, stops with the same error.
    const ProgramRun daemon = run(OSTREL_SIM_BINARY, path);
    EXPECT_EQ(daemon.status, 1) << daemon.output;
    EXPECT_EQ(setupError(daemon.output), setupError(check.output)) << daemon.output;
  }
}

// The knob's pins are checked as the daemon checks them once its audio source is open (which
// the check leaves alone: the example's fifo is MPD's to make).
TEST_F(CheckConfigFile, TheKnobsPinsAreCheckedToo) {
  const ProgramRun good =
      run(OSTREL_CHECK_CONFIG_BINARY, std::string(OSTREL_EXAMPLES_DIR "/ostrel-controls.conf"));
  EXPECT_EQ(good.status, 0) << good.output;
  const std::string path =
      exampleWith("ostrel-controls.conf", R"(cw   = "GPIO5")", R"(cw   = "GPIO99")");
  const ProgramRun check = run(OSTREL_CHECK_CONFIG_BINARY, path);
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_EQ(setupError(check.output), R"("error loading the encoder: invalid cw pin \"GPIO99\"")")
      << check.output;
}

TEST_F(CheckConfigFile, EveryDiagnosticOnALineOfItsOwnAndAMisspeltKeysFixFirst) {
  const std::string path = exampleWith("ostrel.conf", R"(size = "128x64")", R"(szie = "128x64")");
  const ProgramRun check = run(OSTREL_CHECK_CONFIG_BINARY, path);
  EXPECT_EQ(check.status, 1);
  const std::string unsupported = path +
                                  R"(:12,5-9: Unsupported argument; An argument named "szie" is )"
                                  R"(not expected here. Did you mean "size"?)";
  const std::string missing = path + R"(:9,8-8: Missing required argument; The argument "size" is )"
                                     R"(required, but no definition was found.)";
  EXPECT_EQ(check.output.substr(0, check.output.find("time=")),
            unsupported + "\n" + missing + "\n");
  EXPECT_NE(
      check.output.find(R"(error=")" + std::regex_replace(unsupported, std::regex("\""), "\\\"") +
                        ", and 1 other diagnostic(s)\"\n"),
      std::string::npos)
      << check.output;
}

}  // namespace
}  // namespace ostrel::checkconfig
