// ostrel-sim as a user runs it, watched through what the virtual board records: the bytes each
// panel receives (bus.log), the pictures the panels show (PNG) and the log on standard error.
// Each example configuration runs as shipped, its player pointed at a port where nothing
// answers or at a private MPD.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/hardware/display/draw.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/player/mpd/testing/mpd_server.h"
#include "ostrel/visual/clock.h"
#include "ostrel/visual/text_line.h"
#include "platform/host/virtual/png_reader_for_test.h"
#include "platform/net/refusing_port_for_test.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Generous: sanitizer builds on a loaded machine are slow.
constexpr auto kDeadline = 30s;

// One bus transaction as bus.log records it, the same for I²C and SPI.
struct Transfer {
  std::string device;  // "i2c 1 3c", "spi 0.1"
  bool command = false;
  Bytes bytes;
  bool operator==(const Transfer&) const = default;
};

// "i2c <bus> <address> <control byte> <bytes…>" or "spi <port> <D/C level> <bytes…>".
Transfer parseTransfer(const std::string& line) {
  std::istringstream in(line);
  const std::vector<std::string> fields{std::istream_iterator<std::string>(in), {}};
  Transfer t;
  const bool i2c = !fields.empty() && fields[0] == "i2c";
  const std::size_t flag = i2c ? 3 : 2;
  if (fields.size() <= flag) return {line, false, {}};
  t.device = fields[0] + " " + fields[1] + (i2c ? " " + fields[2] : "");
  t.command = fields[flag] == (i2c ? "00" : "0");
  for (std::size_t i = flag + 1; i < fields.size(); ++i) {
    t.bytes.push_back(static_cast<std::uint8_t>(std::stoul(fields[i], nullptr, 16)));
  }
  return t;
}

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What one panel of a configuration is called on the bus and on disk.
struct Panel {
  std::string device;  // as in Transfer
  std::string picture;
  int height = 64;
};

Bytes initSequence(int height) {
  return {0xAE,
          0xD3,
          0x00,
          0x40,
          0xA1,
          0xC8,
          0xDA,
          0x12,
          0x81,
          0xFF,
          0xA4,
          0xA6,
          0xD5,
          0xF0,
          0x8D,
          0x14,
          0xD9,
          0xF1,
          0xDB,
          0x40,
          0x2E,
          0xA8,
          static_cast<std::uint8_t>(height - 1),
          0x20,
          0x00,
          0x21,
          0x00,
          0x7F,
          0x22,
          0x00,
          static_cast<std::uint8_t>(height / 8 - 1),
          0xAF};
}

// The offline picture's lit bitmap pixels, rows 23 to 31 and columns 0 to 54: "Offline!" in
// the 7×13 face with its baseline at row 32. Nothing else of the bitmap is lit.
constexpr std::string_view kWord =
    ".####....###....###....##...........................#..\n"
    "#....#..#...#..#...#....#......#....................#..\n"
    "#....#..#......#........#...........................#..\n"
    "#....#..#......#........#.....##...#.###...####.....#..\n"
    "#....#.####...####......#......#...##...#.#....#....#..\n"
    "#....#..#......#........#......#...#....#.######....#..\n"
    "#....#..#......#........#......#...#....#.#.........#..\n"
    "#....#..#......#........#......#...#....#.#....#.......\n"
    ".####...#......#......#####..#####.#....#..####.....#..\n";
constexpr int kWordTop = 23;
constexpr int kWordBottom = 31;
constexpr int kWordRight = 54;

// A frame in the panel's page layout: page p holds rows 8p to 8p+7, bit 0 at the top.
struct Frame {
  int height = 0;
  Bytes pages;  // 128 bytes a page
  bool bit(int x, int y) const {
    return ((pages[static_cast<std::size_t>(y / 8 * 128 + x)] >> (y % 8)) & 1) != 0;
  }
};

// The messages of the plain log lines, in order.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(" msg=");
    if (at == std::string::npos) continue;
    std::size_t i = at + 5;
    std::string msg;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        msg += line[i];
      }
    } else {
      msg = line.substr(i, line.find(' ', i) - i);
    }
    out.push_back(msg);
  }
  return out;
}

std::vector<std::string> haltLines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& m : messages(log)) {
    if (m.starts_with("halt ")) out.push_back(m);
  }
  return out;
}

std::ptrdiff_t countMatches(std::string_view text, const std::regex& pattern) {
  return std::distance(std::cregex_iterator(text.data(), text.data() + text.size(), pattern),
                       std::cregex_iterator());
}

// "frame rate" lines that report at least one frame: each shows frame ticks the loop handled.
const std::regex kFramesHandled(R"(msg="frame rate" fps=[1-9])");

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-sim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "board");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override {
    program_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes the example `name` as the configuration, its player pointed at `playerAddr` and
  // each of `edits` (text, replacement) applied once.
  void useExample(const std::string& name, const std::string& playerAddr,
                  const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    std::ifstream in(fs::path(OSTREL_EXAMPLES_DIR) / name);
    ASSERT_TRUE(in) << name;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> all = edits;
    all.emplace_back(R"(host = "localhost:6600")", "host = \"" + playerAddr + "\"");
    for (const auto& [from, to] : all) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << name << " has no " << from;
      text.replace(at, from.size(), to);
    }
    std::ofstream(root_ / "ostrel.conf") << text;
  }

  void start(const std::vector<std::string>& flags, bool terminal = false,
             const std::vector<std::string>& extraEnv = {}) {
    ProgramLaunch launch;
    launch.binary = OSTREL_SIM_BINARY;
    launch.argv = {"ostrel-sim", "-config", (root_ / "ostrel.conf").string()};
    launch.argv.insert(launch.argv.end(), flags.begin(), flags.end());
    launch.env = {"TZ=UTC0", "HOME=" + (root_ / "home").string(),
                  "OSTREL_SIM_DIR=" + (root_ / "board").string()};
    passTestEnvironment(launch.env);
    launch.env.insert(launch.env.end(), extraEnv.begin(), extraEnv.end());
    launch.workingDir = root_.string();
    launch.terminal = terminal;
    program_ = RunningProgram::start(launch);
    ASSERT_NE(program_, nullptr);
  }

  std::vector<Transfer> transfers(const std::string& device = "") const {
    std::vector<Transfer> out;
    for (const std::string& line : readLines(root_ / "board" / "bus.log")) {
      Transfer t = parseTransfer(line);
      if (device.empty() || t.device == device) out.push_back(std::move(t));
    }
    return out;
  }

  // Waits until the panel has received its set-up, the inverse command and one full frame.
  bool waitForFirstFrame(const Panel& panel) const {
    const std::size_t want = 2 + 2 * static_cast<std::size_t>(panel.height / 8);
    return waitUntil([&] { return transfers(panel.device).size() >= want; }, kDeadline);
  }

  // Checks what the panel received from the start up to its first frame, and returns the frame.
  Frame checkedFirstFrame(const Panel& panel) const {
    Frame frame{panel.height, {}};
    const std::vector<Transfer> got = transfers(panel.device);
    const int pages = panel.height / 8;
    if (got.size() < 2 + 2 * static_cast<std::size_t>(pages)) {
      ADD_FAILURE() << panel.device << " received only " << got.size() << " transfers";
      return frame;
    }
    EXPECT_EQ(got[0], (Transfer{panel.device, true, initSequence(panel.height)}));
    EXPECT_EQ(got[1], (Transfer{panel.device, true, {0xA7}}));
    for (int p = 0; p < pages; ++p) {
      const Transfer& position = got[2 + 2 * static_cast<std::size_t>(p)];
      const Transfer& data = got[3 + 2 * static_cast<std::size_t>(p)];
      EXPECT_EQ(position,
                (Transfer{panel.device, true, {static_cast<std::uint8_t>(0xB0 | p), 0x00, 0x10}}));
      EXPECT_FALSE(data.command);
      EXPECT_EQ(data.bytes.size(), 128U) << "page " << p;
      frame.pages.insert(frame.pages.end(), data.bytes.begin(), data.bytes.end());
    }
    frame.pages.resize(static_cast<std::size_t>(pages) * 128);
    return frame;
  }

  // The word is the only thing in the frame, at rows 23–31 and columns 0–54.
  static void expectOfflineWord(const Frame& frame, const std::string& what) {
    std::string word;
    for (int y = kWordTop; y <= kWordBottom; ++y) {
      for (int x = 0; x <= kWordRight; ++x) word += frame.bit(x, y) ? '#' : '.';
      word += '\n';
    }
    EXPECT_EQ(word, kWord) << what;
    int elsewhere = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < 128; ++x) {
        const bool inWord = y >= kWordTop && y <= kWordBottom && x <= kWordRight;
        if (!inWord && frame.bit(x, y)) ++elsewhere;
      }
    }
    EXPECT_EQ(elsewhere, 0) << what << ": lit pixels outside the word";
  }

  // The panel's picture shows the frame inverted: the word dark on a lit panel.
  void expectPictureShowsFrameInverted(const Panel& panel, const Frame& frame) const {
    std::ifstream in(root_ / "board" / (panel.picture + ".png"), std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const auto png = platform::host::virt::testing_png::decode(file);
    ASSERT_EQ(png.error, "") << panel.picture;
    ASSERT_EQ(png.width, 128) << panel.picture;
    ASSERT_EQ(png.height, panel.height) << panel.picture;
    int wrong = 0;
    for (int y = 0; y < panel.height; ++y) {
      for (int x = 0; x < 128; ++x) {
        const std::uint8_t want = frame.bit(x, y) ? 0 : 255;
        if (png.pixels[static_cast<std::size_t>(y * 128 + x)] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << panel.picture << ": pixels that differ from the inverted frame";
  }

  std::string log() const { return program_->output(); }

  // Waits for `count` more "frame rate" lines that report handled frames.
  bool waitForMoreFrames(int count) const {
    const std::ptrdiff_t now = countMatches(log(), kFramesHandled);
    return program_->waitForOutput(
        [&](std::string_view out) { return countMatches(out, kFramesHandled) >= now + count; },
        kDeadline);
  }

  fs::path root_;
  std::unique_ptr<RunningProgram> program_;
};

struct ExampleCase {
  const char* file;
  Panel left;
  Panel right;
};

void PrintTo(const ExampleCase& c, std::ostream* os) {
  *os << c.file;
}

class Disconnected : public SimTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(Disconnected, BothPanelsShowOfflineOnceThenTheBusStaysQuiet) {
  const ExampleCase& c = GetParam();
  const platform::net::testing::RefusingPort nobody;
  useExample(c.file, nobody.addr());
  start({"-debug"});
  ASSERT_TRUE(waitForFirstFrame(c.left)) << log();
  ASSERT_TRUE(waitForFirstFrame(c.right)) << log();

  for (const Panel& panel : {c.left, c.right}) {
    const Frame frame = checkedFirstFrame(panel);
    expectOfflineWord(frame, panel.device);
    expectPictureShowsFrameInverted(panel, frame);
  }

  // Frames go on being rendered while the player stays away; the picture does not change, so
  // nothing more reaches either panel.
  const std::size_t sent = transfers().size();
  ASSERT_TRUE(waitForMoreFrames(2)) << log();
  EXPECT_EQ(transfers().size(), sent);

  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Disconnected,
    ::testing::Values(
        ExampleCase{"ostrel.conf", {"i2c 1 3c", "i2c-1-3c"}, {"i2c 1 3d", "i2c-1-3d"}},
        ExampleCase{"ostrel-spi.conf", {"spi 0.0", "spi-0.0"}, {"spi 0.1", "spi-0.1"}},
        // The strip takes the top half of the left picture: the whole word, at
        // its bottom edge.
        ExampleCase{"ostrel-128x32.conf", {"i2c 1 3c", "i2c-1-3c"}, {"i2c 1 3d", "i2c-1-3d", 32}}),
    [](const ::testing::TestParamInfo<ExampleCase>& param) {
      std::string name = param.param.file;
      std::replace_if(
          name.begin(), name.end(),
          [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) == 0; }, '_');
      return name;
    });

const Panel kLeft{"i2c 1 3c", "i2c-1-3c"};
const Panel kRight{"i2c 1 3d", "i2c-1-3d"};

TEST_F(SimTest, InterruptTearsDownInOrderAndSwitchesThePanelsOff) {
  const platform::net::testing::RefusingPort nobody;
  useExample("ostrel.conf", nobody.addr());
  start({"-debug"});
  ASSERT_TRUE(waitForFirstFrame(kLeft)) << log();
  ASSERT_TRUE(waitForFirstFrame(kRight)) << log();

  program_->signal(SIGINT);
  ASSERT_TRUE(program_->waitForText("terminating by signal", kDeadline)) << log();
  // A second interrupt while the teardown runs is taken and dropped.
  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();

  const std::string out = log();
  const std::vector<std::string> all = messages(out);
  EXPECT_EQ(std::count(all.begin(), all.end(), "terminating by signal"), 1) << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex(R"(level=warning msg="terminating by signal" signal=interrupt\n)")))
      << out;
  EXPECT_EQ(haltLines(out), (std::vector<std::string>{"halt player", "halt audio",
                                                      "halt left screen", "halt right screen"}))
      << out;
  const auto warned = std::find(all.begin(), all.end(), "terminating by signal");
  EXPECT_LT(warned - all.begin(), std::find(all.begin(), all.end(), "halt player") - all.begin());
  EXPECT_EQ(countMatches(out, std::regex(R"(msg="halt [a-z ]+" error="<nil>")")), 4) << out;

  for (const Panel& panel : {kLeft, kRight}) {
    const std::vector<Transfer> got = transfers(panel.device);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (Transfer{panel.device, true, {0xAE}})) << panel.device;
  }
}

TEST_F(SimTest, TerminateSignalEndsAtOnceWithoutTeardown) {
  const platform::net::testing::RefusingPort nobody;
  useExample("ostrel.conf", nobody.addr());
  start({"-debug"});
  ASSERT_TRUE(waitForFirstFrame(kLeft)) << log();
  ASSERT_TRUE(waitForFirstFrame(kRight)) << log();
  ASSERT_TRUE(program_->waitForText("Ostrel controller running...", kDeadline)) << log();

  program_->signal(SIGTERM);
  EXPECT_EQ(program_->waitForExit(kDeadline), -SIGTERM) << log();
  EXPECT_EQ(haltLines(log()), std::vector<std::string>{}) << log();
  EXPECT_EQ(log().find("terminating by signal"), std::string::npos) << log();
  for (const Panel& panel : {kLeft, kRight}) {
    EXPECT_FALSE(transfers(panel.device).back().command) << panel.device << " was switched off";
  }
}

TEST_F(SimTest, ConstructionFailuresEndTheProgramAndTearDownWhatExists) {
  const struct {
    const char* name;
    const char* example;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string error;  // the fatal line's error field as written
    std::vector<std::string> halts;
    std::vector<std::string> panelsSwitchedOff;  // each received set-up, A7 and AE only
  } cases[] = {
      {"unknown player type",
       "ostrel.conf",
       {{R"(type = "mpd")", R"(type = "x")"}},
       R"("player \"x\" can not be found")",
       {},
       {}},
      {"audio source missing",
       "ostrel.conf",
       {{R"(path     = "/dev/zero")", R"(path     = "/nonexistent/pcm")"}},
       R"("open /nonexistent/pcm: no such file or directory")",
       {"halt player"},
       {}},
      {"audio source a directory",
       "ostrel.conf",
       {{R"(path     = "/dev/zero")", R"(path     = "/")"}},
       R"("open /: is a directory")",
       {"halt player"},
       {}},
      {"left display at an address nobody answers",
       "ostrel.conf",
       {{R"(addr = "0x3C")", R"(addr = "0x50")"}},
       R"("error loading left display driver: /dev/i2c-1: write to 0x50: remote I/O error")",
       {"halt player", "halt audio"},
       {}},
      {"left display of a bad width",
       "ostrel-128x32.conf",
       {{R"(size = "128x64")", R"(size = "130x64")"}},
       R"("error loading left display driver: invalid width 130")",
       {"halt player", "halt audio"},
       {}},
      {"right display on a missing bus",
       "ostrel.conf",
       {{"bus  = \"1\"\n    addr = \"0x3D\"", "bus  = \"7\"\n    addr = \"0x3D\""}},
       R"("error loading right display driver: invalid I²C bus \"7\": unknown I²C bus \"7\" )"
       R"x((this host has I2C1)")x",
       {"halt player", "halt audio", "halt left screen"},
       {"i2c 1 3c"}},
      {"right display with a missing data/command pin",
       "ostrel-spi.conf",
       {{R"(dc    = "GPIO23")", R"(dc    = "GPIO99")"}},
       R"("error loading right display driver: invalid dc pin \"GPIO99\"")",
       {"halt player", "halt audio", "halt left screen"},
       {"spi 0.0"}},
  };
  const platform::net::testing::RefusingPort nobody;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "board");
    fs::create_directories(root_ / "board");
    useExample(c.example, nobody.addr(), c.edits);
    start({"-debug"});
    ASSERT_EQ(program_->waitForExit(kDeadline), 1) << log();
    const std::string out = log();
    EXPECT_TRUE(out.ends_with(R"(level=fatal msg="host setup failed" error=)" + c.error + "\n"))
        << out;
    EXPECT_EQ(haltLines(out), c.halts) << out;
    EXPECT_EQ(out.find("Ostrel controller running..."), std::string::npos);

    std::vector<Transfer> want;
    for (const std::string& device : c.panelsSwitchedOff) {
      const int height = 64;
      want.push_back({device, true, initSequence(height)});
      want.push_back({device, true, {0xA7}});
      want.push_back({device, true, {0xAE}});
    }
    EXPECT_EQ(transfers(), want);
  }
}

TEST_F(SimTest, FollowsARealPlayerAndStopsDrawingWhileConnected) {
  if (const std::string missing = player::mpd::testing::missingPrograms(); !missing.empty()) {
    GTEST_SKIP() << "not installed: " << missing;
  }
  auto server = player::mpd::testing::MpdServer::start();
  ASSERT_TRUE(server) << server.error().message();
  // Down at first, so that the panels show the offline picture before the player is found.
  (*server)->kill();
  useExample("ostrel.conf", (*server)->addr());
  start({"-trace"});
  ASSERT_TRUE(waitForFirstFrame(kLeft)) << log();
  ASSERT_TRUE(waitForFirstFrame(kRight)) << log();
  expectOfflineWord(checkedFirstFrame(kLeft), "left");

  ASSERT_TRUE((*server)->restart()) << (*server)->log();
  ASSERT_TRUE((*server)->queueAll());
  ASSERT_TRUE((*server)->mpc({"play"}));
  ASSERT_TRUE(program_->waitForText(R"(msg="player connected")", kDeadline)) << log();
  const std::size_t sent = transfers().size();

  // Status events arrive about once a second, each as "new event" and then "player status".
  const std::regex playing(R"(level=trace msg="player status" from=player state="[^"]*play=true")");
  ASSERT_TRUE(program_->waitForOutput(
      [&](std::string_view out) { return countMatches(out, playing) >= 2; }, kDeadline))
      << log();
  const std::vector<std::string> all = messages(log());
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i] == "player status") {
      EXPECT_EQ(all[i - 1], "new event") << i;
    }
  }

  // Connected, the frame ticks draw nothing: the panels keep the last offline picture.
  ASSERT_TRUE(waitForMoreFrames(2)) << log();
  EXPECT_EQ(transfers().size(), sent);

  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
  EXPECT_EQ(haltLines(log()), (std::vector<std::string>{"halt player", "halt audio",
                                                        "halt left screen", "halt right screen"}));
}

// What a panel's picture file shows, as lit or dark pixels; an empty picture while the file
// cannot be read.
struct Shown {
  int width = 0;
  int height = 0;
  std::vector<bool> lit;

  bool operator==(const Shown&) const = default;
  // The same picture turned by 180°, as a panel mounted upside down shows it.
  Shown turned() const {
    Shown t = *this;
    std::reverse(t.lit.begin(), t.lit.end());
    return t;
  }
};

Shown shownIn(const fs::path& png) {
  const auto decoded = platform::host::virt::testing_png::decodeFile(png.string());
  if (!decoded.error.empty()) return {};
  Shown s{decoded.width, decoded.height, {}};
  for (const std::uint8_t grey : decoded.pixels) s.lit.push_back(grey != 0);
  return s;
}

// A bitmap as a panel shows it when it receives the bitmap itself: a set bit is lit.
Shown shownFor(const pixel::VerticalLSB& b) {
  Shown s{b.Rect.Dx(), b.Rect.Dy(), {}};
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) s.lit.push_back(b.BitAt(x, y));
  }
  return s;
}

// The screens example against a real MPD, both panels showing the track, the right one mounted
// upside down: the title shows while the music plays, the clock once it stops, "Offline!" once
// MPD is gone.
TEST_F(SimTest, ScreensShowTheTrackThenTheClockThenOffline) {
  if (const std::string missing = player::mpd::testing::missingPrograms(); !missing.empty()) {
    GTEST_SKIP() << "not installed: " << missing;
  }
  auto server = player::mpd::testing::MpdServer::start();
  ASSERT_TRUE(server) << server.error().message();
  useExample("ostrel-screens.conf", (*server)->addr(),
             {{"type     = \"fifo\"\n  path     = \"/tmp/mpd.fifo\"",
               "type     = \"file\"\n  path     = \"/dev/zero\""},
              {R"(right = "spectrum")", R"(right = "track")"},
              {R"(# rotate = "180")", R"(rotate = "180")"}});
  ASSERT_TRUE((*server)->queueAll());
  ASSERT_TRUE((*server)->mpc({"play"}));
  start({"-debug"});
  const fs::path left = root_ / "board" / "i2c-1-3c.png";
  const fs::path right = root_ / "board" / "i2c-1-3d.png";
  const pixel::Rectangle panel{{0, 0}, {128, 64}};

  // The title stands at the top left, lit on a dark panel; the upside-down panel shows the same
  // picture turned, so that it reads the right way up as mounted.
  pixel::VerticalLSB title = pixel::NewVerticalLSB(panel);
  visual::TextLine("Title A").draw(title, 0, 11, panel);
  const auto titleShown = [&] {
    const Shown now = shownIn(left);
    if (now.lit.size() != 128 * 64) return false;
    for (std::size_t i = 0; i < 13 * 128; ++i) {
      if (now.lit[i] != title.BitAt(static_cast<int>(i % 128), static_cast<int>(i / 128))) {
        return false;
      }
    }
    return shownIn(right) == now.turned();
  };
  ASSERT_TRUE(waitUntil(titleShown, kDeadline)) << log();

  // Stopped, both show the clock: the time of day in the program's zone, UTC.
  ASSERT_TRUE((*server)->mpc({"stop"}));
  const auto clockShown = [&] {
    visual::ClockScreen clock(panel, [] {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return platform::text::Time::fromUnix(seconds.count(), 0, {"UTC", 0});
    });
    pixel::VerticalLSB face = pixel::NewVerticalLSB(panel);
    clock.Render(face, visual::Screen::Clock::now());
    return shownIn(left) == shownFor(face) && shownIn(right) == shownFor(face).turned();
  };
  ASSERT_TRUE(waitUntil(clockShown, kDeadline)) << log();

  // MPD gone: "Offline!", dark on a lit panel, on both.
  (*server)->kill();
  pixel::VerticalLSB offline = pixel::NewVerticalLSB(panel);
  hardware::display::DrawText(offline, 0, 32, "Offline!");
  std::transform(offline.Pix.begin(), offline.Pix.end(), offline.Pix.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  const auto offlineShown = [&] {
    return shownIn(left) == shownFor(offline) && shownIn(right) == shownFor(offline).turned();
  };
  ASSERT_TRUE(waitUntil(offlineShown, kDeadline)) << log();

  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
}

// On a terminal the panels are drawn above the log, and the terminal is given back at the end.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreScrolling = "\0337\033[r\0338";

TEST_F(SimTest, TerminalViewDrawsThePanelsAndRestoresTheTerminal) {
  const platform::net::testing::RefusingPort nobody;
  useExample("ostrel.conf", nobody.addr());
  start({}, true, {"TERM=xterm"});
  ASSERT_TRUE(program_->waitForOutput(
      [](std::string_view out) {
        return out.find("┌─ i2c-1-3c 128x64") != out.npos &&
               out.find("┌─ i2c-1-3d 128x64") != out.npos;
      },
      kDeadline))
      << log();
  ASSERT_TRUE(program_->waitForText("Ostrel controller running...", kDeadline)) << log();
  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();

  const std::string out = log();
  std::string::const_iterator from = out.begin();
  std::ptrdiff_t lastRegionAt = -1;
  for (std::smatch m; std::regex_search(from, out.end(), m, std::regex(R"(\x1b\[\d+;\d+r)"));
       from = m[0].second) {
    lastRegionAt = m[0].second - out.begin();
  }
  ASSERT_GE(lastRegionAt, 0) << "no scroll region was set";
  const std::size_t restored = out.rfind(kRestoreScrolling);
  ASSERT_NE(restored, std::string::npos) << "the scroll region was left set";
  EXPECT_GT(static_cast<std::ptrdiff_t>(restored), lastRegionAt);

  // Asked not to, it leaves the terminal alone.
  program_.reset();
  start({}, true, {"TERM=xterm", "OSTREL_SIM_TERMINAL=0"});
  // Two attempts to reach the player lie a second apart, long after a view would have drawn.
  ASSERT_TRUE(program_->waitForOutput(
      [](std::string_view text) {
        return countMatches(text, std::regex("connection failed; retrying")) >= 2;
      },
      kDeadline))
      << log();
  program_->signal(SIGINT);
  EXPECT_EQ(program_->waitForExit(kDeadline), 0) << log();
  EXPECT_EQ(log().find(kSaveCursor), std::string::npos) << log();
}

}  // namespace
}  // namespace ostrel::tests
