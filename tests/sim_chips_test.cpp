// ostrel-sim with an SH1106 on the left and an SSD1309 on the right, as the example
// configuration has them: each panel's picture file shows what its driver sent, replayed
// byte for byte from bus.log into a model of its chip, offline, with screens, and switched off
// at the end.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/hardware/display/draw.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/player/mpd/testing/mpd_server.h"
#include "ostrel/visual/clock.h"
#include "platform/host/virtual/glass.h"
#include "platform/host/virtual/panel.h"
#include "platform/host/virtual/png_reader_for_test.h"
#include "platform/net/refusing_port_for_test.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
namespace virt = platform::host::virt;
using namespace std::chrono_literals;

constexpr auto kDeadline = 30s;

// A panel of the example: its name on the bus and on disk, and the module it is.
struct Wired {
  std::string device;  // "i2c 1 3c", as bus.log begins its lines
  std::string picture;
  virt::Module module;
};
const Wired kLeft{"i2c 1 3c", "i2c-1-3c", {virt::Chip::sh1106, 2}};
const Wired kRight{"i2c 1 3d", "i2c-1-3d", {virt::Chip::ssd1309}};

// The I²C messages bus.log holds for `device`, in order, control byte first.
std::vector<std::vector<std::uint8_t>> messages(const fs::path& log, const std::string& device) {
  std::vector<std::vector<std::uint8_t>> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(device + " ")) continue;
    std::istringstream fields(line.substr(device.size()));
    std::vector<std::uint8_t> bytes;
    for (std::string hex; fields >> hex;) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    out.push_back(std::move(bytes));
  }
  return out;
}

// What the panel shows after every byte the driver sent it.
virt::Picture replayed(const fs::path& log, const Wired& panel) {
  virt::Panel chip(panel.module);
  for (const auto& message : messages(log, panel.device)) chip.writeI2C(message);
  return virt::visiblePicture(chip);
}

// The picture file, or an empty picture while it cannot be read.
virt::Picture shownIn(const fs::path& png) {
  const auto decoded = platform::host::virt::testing_png::decodeFile(png.string());
  if (!decoded.error.empty()) return {};
  virt::Picture p(decoded.width, decoded.height);
  for (int y = 0; y < decoded.height; ++y) {
    for (int x = 0; x < decoded.width; ++x) {
      p.set(x, y, decoded.pixels[static_cast<std::size_t>(y * decoded.width + x)] != 0);
    }
  }
  return p;
}

// A bitmap as a panel shows it: a set bit lit.
virt::Picture pictureOf(const pixel::VerticalLSB& b) {
  virt::Picture p(b.Rect.Dx(), b.Rect.Dy());
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) p.set(x, y, b.BitAt(x, y));
  }
  return p;
}

virt::Picture offlinePicture() {
  pixel::VerticalLSB word = pixel::NewVerticalLSB({{0, 0}, {128, 64}});
  hardware::display::DrawText(word, 0, 32, "Offline!");
  for (std::uint8_t& b : word.Pix) b = static_cast<std::uint8_t>(~b);
  return pictureOf(word);
}

class SimChipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-sim-chips-XXXXXX").string();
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

  // Runs the example with its player at `playerAddr`.
  void start(const std::string& playerAddr) {
    std::ifstream in(fs::path(OSTREL_EXAMPLES_DIR) / "sh1106-ssd1309.conf");
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = R"(host = "localhost:6600")";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "host = \"" + playerAddr + "\"");
    std::ofstream(root_ / "ostrel.conf") << text;

    ProgramLaunch launch;
    launch.binary = OSTREL_SIM_BINARY;
    launch.argv = {"ostrel-sim", "-config", (root_ / "ostrel.conf").string()};
    launch.env = {"TZ=UTC0", "HOME=" + (root_ / "home").string(),
                  "OSTREL_SIM_DIR=" + (root_ / "board").string()};
    passTestEnvironment(launch.env);
    launch.workingDir = root_.string();
    program_ = RunningProgram::start(launch);
    ASSERT_NE(program_, nullptr);
  }

  fs::path log() const { return root_ / "board" / "bus.log"; }
  virt::Picture shown(const Wired& panel) const {
    return shownIn(root_ / "board" / (panel.picture + ".png"));
  }
  // Both picture files show what the drivers sent, and `want` holds for each panel's.
  bool bothShowWhatWasSent(const std::function<bool(const Wired&, const virt::Picture&)>& want) {
    return waitUntil(
        [&] {
          for (const Wired& panel : {kLeft, kRight}) {
            const virt::Picture now = shown(panel);
            if (now != replayed(log(), panel) || !want(panel, now)) return false;
          }
          return true;
        },
        kDeadline);
  }

  void interruptAndExpectBothOff() {
    program_->signal(SIGINT);
    ASSERT_EQ(program_->waitForExit(kDeadline), 0) << program_->output();
    for (const Wired& panel : {kLeft, kRight}) {
      const auto sent = messages(log(), panel.device);
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back(), (std::vector<std::uint8_t>{0x00, 0xAE})) << panel.device;
      EXPECT_EQ(shown(panel), virt::Picture(128, 64)) << panel.picture;
      EXPECT_EQ(replayed(log(), panel), virt::Picture(128, 64)) << panel.device;
    }
  }

  fs::path root_;
  std::unique_ptr<RunningProgram> program_;
};

TEST_F(SimChipsTest, OfflineBothChipsShowTheWordAsTheirDriversSentItThenGoDark) {
  const platform::net::testing::RefusingPort nobody;
  start(nobody.addr());
  const virt::Picture word = offlinePicture();
  ASSERT_TRUE(bothShowWhatWasSent([&](const Wired&, const virt::Picture& p) { return p == word; }))
      << program_->output();

  // Each chip was set up by its own sequence: the SH1106's DC-DC converter, the SSD1309's
  // unlocking and the contrast the example gives it.
  const auto startUp = [&](const Wired& panel) {
    const auto sent = messages(log(), panel.device);
    return sent.empty() ? std::vector<std::uint8_t>{} : sent.front();
  };
  const auto holds = [](const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> run) {
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
  };
  EXPECT_TRUE(holds(startUp(kLeft), {0xAD, 0x8B}));
  EXPECT_FALSE(holds(startUp(kLeft), {0x8D}));
  EXPECT_TRUE(holds(startUp(kRight), {0x00, 0xFD, 0x12}));
  EXPECT_TRUE(holds(startUp(kRight), {0x81, 0xC8}));
  EXPECT_FALSE(holds(startUp(kRight), {0x8D}));

  interruptAndExpectBothOff();
}

TEST_F(SimChipsTest, ScreensOnBothChipsShowWhatTheirDriversSent) {
  if (const std::string missing = player::mpd::testing::missingPrograms(); !missing.empty()) {
    GTEST_SKIP() << "not installed: " << missing;
  }
  auto server = player::mpd::testing::MpdServer::start();
  ASSERT_TRUE(server) << server.error().message();
  start((*server)->addr());

  // MPD stopped: the track screen shows the clock, the time of day in UTC; the spectrum of
  // silence has no bar lit.
  const auto clockFace = [] {
    const pixel::Rectangle bounds{{0, 0}, {128, 64}};
    visual::ClockScreen clock(bounds, [] {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return platform::text::Time::fromUnix(seconds.count(), 0, {"UTC", 0});
    });
    pixel::VerticalLSB face = pixel::NewVerticalLSB(bounds);
    clock.Render(face, visual::Screen::Clock::now());
    return pictureOf(face);
  };
  const virt::Picture word = offlinePicture();
  ASSERT_TRUE(bothShowWhatWasSent([&](const Wired& panel, const virt::Picture& p) {
    return panel.device == kLeft.device ? p == clockFace() : p != word;
  })) << program_->output();

  // MPD gone: the offline picture again, on both.
  (*server)->kill();
  ASSERT_TRUE(bothShowWhatWasSent([&](const Wired&, const virt::Picture& p) { return p == word; }))
      << program_->output();

  interruptAndExpectBothOff();
}

}  // namespace
}  // namespace ostrel::tests
