// ostrel-sim with the knob: the virtual board's encoder moved through OSTREL_SIM_INPUT, a
// scripted MPD that records what the daemon sends, and the track screen's picture as the board
// writes it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/player/mpd/testing/fake_server.h"
#include "ostrel/visual/track.h"
#include "platform/host/virtual/png_reader_for_test.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace fake = player::mpd::testing;

constexpr auto kDeadline = 30s;

// Plays "Knob Song" at volume 50, and does what the knob asks.
std::unique_ptr<fake::FakeServer> startServer() {
  std::map<std::string, std::vector<std::string>> answers = {
      {"status", {"volume: 50", "state: play", "elapsed: 10.000", "OK"}},
      {"currentsong", {"file: knob.flac", "Title: Knob Song", "duration: 200.000", "OK"}},
      {"idle", {}},
      {"pause 1", {"OK"}}};
  for (int v = 0; v <= 100; ++v) answers["setvol " + std::to_string(v)] = {"OK"};
  auto server = fake::FakeServer::start(
      {fake::follow({fake::send("OK MPD 0.23.5"), fake::answerAll(std::move(answers))})});
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

// The rows of the left panel's picture from `top` down, lit pixels as '#'; empty while the
// picture cannot be read.
std::string rowsShown(const fs::path& png, int top) {
  const auto decoded = platform::host::virt::testing_png::decodeFile(png.string());
  if (!decoded.error.empty() || decoded.width != 128 || decoded.height != 64) return "";
  std::string out;
  for (int y = top; y < 64; ++y) {
    for (int x = 0; x < 128; ++x)
      out += decoded.pixels[static_cast<std::size_t>(y * 128 + x)] ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The same rows of a track screen showing the volume at `percent`: the bar and its figure stand
// in for the whole bottom row, whatever the time played.
std::string volumeRows(int percent, int top) {
  const pixel::Rectangle panel{{0, 0}, {128, 64}};
  visual::TrackScreen screen(panel, [] { return platform::text::Time(); });
  player::Status status;
  status.Playing = true;
  screen.Update(status, visual::Screen::Clock::time_point{});
  screen.ShowVolume(percent, visual::Screen::Clock::time_point{});
  pixel::VerticalLSB frame = pixel::NewVerticalLSB(panel);
  screen.Render(frame, visual::Screen::Clock::time_point{});
  std::string out;
  for (int y = top; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) out += frame.BitAt(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The rows the volume takes on a 128 × 64 track screen.
constexpr int kBottomRows = 50;

class KnobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-knob-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "board");
    ASSERT_EQ(::mkfifo((root_ / "input").c_str(), 0600), 0);
  }
  void TearDown() override {
    program_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The example configuration pointed at `addr`, the track on the left panel, and `more`.
  void configure(const std::string& addr, const std::string& more) {
    std::ifstream in(fs::path(OSTREL_EXAMPLES_DIR) / "ostrel.conf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string host = R"(host = "localhost:6600")";
    text.replace(text.find(host), host.size(), "host = \"" + addr + "\"");
    std::ofstream(root_ / "ostrel.conf") << text << "screens {\n  left = \"track\"\n}\n" << more;
  }

  ProgramLaunch launch() const {
    ProgramLaunch l;
    l.binary = OSTREL_SIM_BINARY;
    l.argv = {"ostrel-sim", "-debug", "-config", (root_ / "ostrel.conf").string()};
    l.env = {"TZ=UTC0", "HOME=" + root_.string(), "OSTREL_SIM_DIR=" + (root_ / "board").string(),
             "OSTREL_SIM_INPUT=" + (root_ / "input").string()};
    passTestEnvironment(l.env);
    l.workingDir = root_.string();
    return l;
  }

  void move(const std::string& lines) const {
    const int fd = ::open((root_ / "input").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(fd);
  }

  // What the daemon sent on its polling connection beyond the polls.
  static std::vector<std::string> commands(const fake::FakeServer& server) {
    std::vector<std::string> out;
    for (const std::string& line : server.received(0)) {
      if (line != "status" && line != "currentsong") out.push_back(line);
    }
    return out;
  }

  std::string log() const { return program_->output(); }

  fs::path root_;
  std::unique_ptr<RunningProgram> program_;
};

TEST_F(KnobTest, TurnsAndPressesReachThePlayerAndTheVolumeShowsForAWhile) {
  const auto server = startServer();
  ASSERT_NE(server, nullptr);
  configure(server->addr(), "controls {\n  step = 2\n}\n");
  program_ = RunningProgram::start(launch());
  ASSERT_NE(program_, nullptr);
  ASSERT_TRUE(program_->waitForText(
      R"(msg="virtual GPIO lines requested as inputs" lines="GPIO5, GPIO6, GPIO13")", kDeadline))
      << log();
  ASSERT_TRUE(program_->waitForText(
      R"(msg="reading the knob" pins="cw=GPIO5 ccw=GPIO6 sw=GPIO13" press=toggle step=2 )"
      R"(turn=volume type=controller)",
      kDeadline))
      << log();
  const fs::path left = root_ / "board" / "i2c-1-3c.png";
  // A second poll: the first one's status has reached the controller, which takes the volume
  // from it.
  ASSERT_TRUE(program_->waitForOutput(
      [](std::string_view out) {
        std::size_t n = 0;
        for (std::size_t at = out.find("msg=status "); at != std::string_view::npos;
             at = out.find("msg=status ", at + 1)) {
          ++n;
        }
        return n >= 2;
      },
      kDeadline))
      << log();
  // Playing: the bottom row shows the play sign and the times, not the volume.
  const std::string volume56 = volumeRows(56, kBottomRows);
  ASSERT_NE(rowsShown(left, kBottomRows), volume56);

  // Three detents of 2 from the status's 50: one setvol or several, ending at 56.
  move("cw 3\n");
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto sent = commands(*server);
        return !sent.empty() && sent.back() == "setvol 56";
      },
      kDeadline))
      << log();
  for (const std::string& c : commands(*server)) EXPECT_TRUE(c.starts_with("setvol 5")) << c;
  EXPECT_NE(log().find(R"(level=debug msg="player command" command="setvol 56" loop=main)"),
            std::string::npos)
      << log();
  // The track screen shows the volume asked for, then its bottom row again.
  ASSERT_TRUE(waitUntil([&] { return rowsShown(left, kBottomRows) == volume56; }, kDeadline))
      << log();
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::string now = rowsShown(left, kBottomRows);
        return !now.empty() && now != volume56;
      },
      kDeadline))
      << log();

  move("press\n");
  ASSERT_TRUE(waitUntil([&] { return commands(*server).back() == "pause 1"; }, kDeadline)) << log();

  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
  const std::string out = log();
  EXPECT_LT(out.find(R"(msg="halt knob")"), out.find(R"(msg="halt player")")) << out;
}

TEST_F(KnobTest, WithoutControlsNoLineIsRequestedAndNothingMoreIsSent) {
  const auto server = startServer();
  ASSERT_NE(server, nullptr);
  configure(server->addr(), "");
  program_ = RunningProgram::start(launch());
  ASSERT_NE(program_, nullptr);
  ASSERT_TRUE(program_->waitForText(R"(msg="player connected")", kDeadline)) << log();
  move("cw 3\npress\nccw\n");
  // Two more polls after the lines went in.
  const auto polls = [&] {
    const auto got = server->received(0);
    return std::count(got.begin(), got.end(), std::string("status"));
  };
  const auto before = polls();
  ASSERT_TRUE(waitUntil([&] { return polls() >= before + 2; }, kDeadline)) << log();
  EXPECT_EQ(commands(*server), std::vector<std::string>{});
  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
  const std::string out = log();
  EXPECT_EQ(out.find("requested as inputs"), std::string::npos) << out;
  EXPECT_EQ(out.find("type=knob"), std::string::npos) << out;
  EXPECT_EQ(out.find("reading the knob"), std::string::npos) << out;
}

TEST_F(KnobTest, AnEncoderOnLinesTheBoardHoldsEndsTheProgram) {
  const struct {
    const char* name;
    std::string edit;
    std::string want;
  } cases[] = {
      {"a chip select", R"(cw   = "GPIO8")",
       R"(error="error loading the encoder: GPIO8: request as input on /dev/gpiochip0: device or )"
       R"(resource busy")"},
      {"no such pin", R"(cw   = "GPIO99")",
       R"(error="error loading the encoder: invalid cw pin \"GPIO99\"")"},
  };
  const auto server = startServer();
  ASSERT_NE(server, nullptr);
  for (const auto& c : cases) {
    configure(server->addr(), "controls {\n}\n");
    std::ifstream in(root_ / "ostrel.conf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cw = R"(cw   = "GPIO5")";
    text.replace(text.find(cw), cw.size(), c.edit);
    std::ofstream(root_ / "ostrel.conf") << text;
    const ProgramRun run = runProgram(launch());
    EXPECT_EQ(run.status, 1) << c.name << run.output;
    EXPECT_NE(run.output.find(R"(level=fatal msg="host setup failed" )" + c.want),
              std::string::npos)
        << c.name << run.output;
  }
}

}  // namespace
}  // namespace ostrel::tests
