// ostrel-sim with a rest block, against a scripted MPD that stops and plays: the panels of each
// chip dim, switch off and stay quiet, and wake with the picture they showed, byte for byte on
// the virtual board's bus.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel/player/mpd/testing/fake_server.h"
#include "platform/host/virtual/png_reader_for_test.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace fake = player::mpd::testing;

constexpr auto kDeadline = 30s;

// A player that answers every poll with the state the test sets: stopped until it plays.
fake::Handler player(std::shared_ptr<std::atomic<bool>> playing) {
  return [playing](fake::Session& s) {
    if (!s.send("OK MPD 0.23.5")) return;
    for (;;) {
      const platform::Result<std::string> line = s.readLine();
      if (!line) return;
      if (*line == "status") {
        s.send("volume: 50");
        s.send(*playing ? "state: play" : "state: stop");
      } else if (*line == "currentsong" && *playing) {
        s.send("file: rest.flac");
        s.send("Title: Rest");
      } else if (line->starts_with("idle")) {
        continue;  // nothing changes: idle waits
      }
      s.send("OK");
    }
  };
}

struct Module {
  const char* name;
  const char* example;
  const char* left;  // bus.log's name of the left panel: "i2c 1 3c", "spi 0.0"
  const char* right;
  const char* command;  // what the log puts before command bytes: "00" on I²C, "0" on SPI
  const char* startContrast;
};

void PrintTo(const Module& m, std::ostream* os) {
  *os << m.name;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RestOnTheBoard : public ::testing::TestWithParam<Module> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-rest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "board");
  }
  void TearDown() override {
    program_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void configure(const std::string& addr) {
    std::string text = readText(fs::path(OSTREL_EXAMPLES_DIR) / GetParam().example);
    const std::string host = R"(host = "localhost:6600")";
    text.replace(text.find(host), host.size(), "host = \"" + addr + "\"");
    std::ofstream(root_ / "ostrel.conf") << text << "rest {\n  dim = \"1s\"\n  off = \"2s\"\n}\n";
  }

  ProgramLaunch launch() const {
    ProgramLaunch l;
    l.binary = OSTREL_SIM_BINARY;
    l.argv = {"ostrel-sim", "-config", (root_ / "ostrel.conf").string()};
    l.env = {"TZ=UTC0", "HOME=" + root_.string(), "OSTREL_SIM_DIR=" + (root_ / "board").string(),
             "OSTREL_SIM_TERMINAL=0"};
    passTestEnvironment(l.env);
    l.workingDir = root_.string();
    return l;
  }

  // bus.log's lines, from line `from` on.
  std::vector<std::string> busLines(std::size_t from = 0) const {
    std::istringstream in(readText(root_ / "board" / "bus.log"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    if (from >= out.size()) return {};
    return {out.begin() + static_cast<std::ptrdiff_t>(from), out.end()};
  }

  // The command of `bytes` to `panel`, as bus.log writes it.
  static std::string command(const char* panel, const std::string& bytes) {
    return std::string(panel) + " " + GetParam().command + " " + bytes;
  }

  static std::size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  std::string log() const { return program_->output(); }

  fs::path root_;
  std::unique_ptr<RunningProgram> program_;
};

TEST_P(RestOnTheBoard, DimOffAndWakeReachTheBusAndNothingGoesWhileOff) {
  const Module& m = GetParam();
  auto playing = std::make_shared<std::atomic<bool>>(false);
  auto server = fake::FakeServer::start({player(playing)});
  ASSERT_TRUE(server) << server.error().message();
  configure((*server)->addr());
  program_ = RunningProgram::start(launch());
  ASSERT_NE(program_, nullptr);

  ASSERT_TRUE(program_->waitForText(R"(msg="panels dimmed")", kDeadline)) << log();
  ASSERT_TRUE(program_->waitForText(R"(msg="panels off" reason=stopped)", kDeadline)) << log();
  // The switch-off writes its lines at once.
  std::vector<std::string> lines;
  ASSERT_TRUE(waitUntil(
      [&] {
        lines = busLines();
        return countOf(lines, command(m.right, "ae")) == 1;
      },
      kDeadline))
      << log();
  for (const char* panel : {m.left, m.right}) {
    EXPECT_EQ(countOf(lines, command(panel, "81 10")), 1U) << panel;
    EXPECT_EQ(lines.back(), command(m.right, "ae"));
  }
  const std::size_t atOff = lines.size();

  // Two more polls while off: frames go on, the bus stays quiet.
  const std::size_t polls = (*server)->received(0).size();
  ASSERT_TRUE(waitUntil([&] { return (*server)->received(0).size() >= polls + 4; }, kDeadline));
  EXPECT_EQ(busLines(atOff), std::vector<std::string>{});

  // Music wakes them: the start contrast, then the picture, the first transfer switching the
  // panel on.
  *playing = true;
  ASSERT_TRUE(program_->waitForText(R"(msg="panels awake" reason=playing)", kDeadline)) << log();
  for (const char* panel : {m.left, m.right}) {
    ASSERT_TRUE(waitUntil(
        [&] {
          return countOf(busLines(atOff), command(panel, std::string("81 ") + m.startContrast)) ==
                 1;
        },
        kDeadline))
        << panel;
  }
  const std::vector<std::string> woken = busLines(atOff);
  bool switchedOn = false;
  for (const std::string& line : woken) {
    if (line.starts_with(command(m.left, "af"))) switchedOn = true;
  }
  EXPECT_TRUE(switchedOn) << ::testing::PrintToString(woken);
  // The glass shows again what it showed before the switch-off.
  const fs::path png = root_ / "board" / (std::string(m.name) + ".png");
  const fs::path before = root_ / "board" / (std::string(m.name) + "-before-off.png");
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto now = platform::host::virt::testing_png::decodeFile(png.string());
        const auto then = platform::host::virt::testing_png::decodeFile(before.string());
        return now.error.empty() && then.error.empty() && now.pixels == then.pixels;
      },
      kDeadline))
      << log();

  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Chips, RestOnTheBoard,
    ::testing::Values(Module{"i2c-1-3c", "ostrel.conf", "i2c 1 3c", "i2c 1 3d", "00", "ff"},
                      Module{"i2c-1-3c", "sh1106.conf", "i2c 1 3c", "i2c 1 3d", "00", "80"},
                      Module{"spi-0.0", "ssd1309.conf", "spi 0.0", "spi 0.1", "0", "7f"}),
    [](const ::testing::TestParamInfo<Module>& param) {
      std::string name = param.param.example;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace ostrel::tests
