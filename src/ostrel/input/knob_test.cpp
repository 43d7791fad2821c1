#include "ostrel/input/knob.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/driver.h"
#include "platform/io/unique_fd.h"

namespace ostrel::input {
namespace {

using platform::host::Edge;
using platform::host::Level;
using namespace std::chrono_literals;

// The edges a test hands to the knob's watch, and what the knob asked for. Thread-safe: the
// knob's thread waits on it while the test adds edges.
struct Lines {
  std::mutex mutex;
  std::deque<Edge> queued;
  std::vector<std::string> watched;  // "GPIO5 0us" for each line of the last watch
  platform::io::UniqueFd ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::optional<platform::Error> refusal;

  void add(std::vector<Edge> edges) {
    {
      const std::lock_guard lock(mutex);
      queued.insert(queued.end(), edges.begin(), edges.end());
    }
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(ready.get(), &one, sizeof one), 8);
  }
};

class FakeWatch final : public platform::host::EdgeWatch {
 public:
  explicit FakeWatch(Lines& lines) : lines_(lines) {}
  platform::Result<std::vector<Level>> Levels() override {
    return std::vector<Level>{Level::High, Level::High, Level::High};
  }
  // Everything queued at once, as the kernel's queue hands it out.
  platform::Result<bool> Wait(std::vector<Edge>& edges,
                              const platform::net::Canceller& stop) override {
    for (;;) {
      std::array<pollfd, 2> fds = {pollfd{lines_.ready.get(), POLLIN, 0},
                                   pollfd{stop.fd(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return platform::fail("poll");
      if (stop.cancelled()) return false;
      std::uint64_t count = 0;
      (void)::read(lines_.ready.get(), &count, sizeof count);
      const std::lock_guard lock(lines_.mutex);
      if (lines_.queued.empty()) continue;
      edges.assign(lines_.queued.begin(), lines_.queued.end());
      lines_.queued.clear();
      return true;
    }
  }

 private:
  Lines& lines_;
};

class FakeLine final : public platform::host::Pin {
 public:
  FakeLine(std::string name, Lines& lines) : name_(std::move(name)), lines_(lines) {}
  std::string Name() const override { return name_; }
  int Number() const override { return -1; }
  platform::Status Out(Level) override { return {}; }

 protected:
  platform::Result<std::unique_ptr<platform::host::EdgeWatch>> watch(
      std::span<const platform::host::WatchedLine> lines) override {
    if (lines_.refusal) return platform::fail(*lines_.refusal);
    lines_.watched.clear();
    for (const platform::host::WatchedLine& l : lines) {
      lines_.watched.push_back(l.pin->Name() + " " + std::to_string(l.debounce.count()) + "us");
    }
    return std::make_unique<FakeWatch>(lines_);
  }

 private:
  std::string name_;
  Lines& lines_;
};

class KnobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::host::resetForTest();
    for (const auto& [name, alias] :
         {std::pair{"GPIO5", "P1_29"}, std::pair{"GPIO6", "P1_31"}, std::pair{"GPIO13", "P1_33"},
          std::pair{"GPIO24", "P1_18"}, std::pair{"GPIO25", "P1_22"}}) {
      platform::host::registerPin(std::make_shared<FakeLine>(name, lines), {name, alias});
    }
  }
  void TearDown() override { platform::host::resetForTest(); }

  Lines lines;
};

const config::Encoder kEncoder{"rotary", "GPIO5", "GPIO6", "GPIO13"};

// A detent clockwise, or anticlockwise, starting at `ms` milliseconds.
std::vector<Edge> detent(bool clockwise, int ms) {
  const std::size_t first = clockwise ? 0 : 1;
  const std::size_t second = 1 - first;
  std::vector<Edge> out;
  const std::pair<std::size_t, Level> steps[] = {
      {first, Level::Low}, {second, Level::Low}, {first, Level::High}, {second, Level::High}};
  for (const auto& [line, level] : steps)
    out.push_back({line, level, std::chrono::milliseconds(ms++)});
  return out;
}

std::vector<Edge> press(int ms) {
  return {{2, Level::Low, std::chrono::milliseconds(ms)},
          {2, Level::High, std::chrono::milliseconds(ms + 100)}};
}

TEST_F(KnobTest, OpenChecksTheEncoderBlockAgainstThePinsInUse) {
  config::Display spi;
  spi.Left.DC = "P1_18";
  spi.Right.Reset = "GPIO25";
  const struct {
    const char* name;
    config::Encoder encoder;
    std::string want;
  } cases[] = {
      {"another type", {"push", "GPIO5", "GPIO6", ""}, "its type must be \"rotary\", not \"push\""},
      {"no type", {"", "GPIO5", "GPIO6", ""}, "its type must be \"rotary\", not \"\""},
      {"no cw pin", {"rotary", "", "GPIO6", ""}, "no cw pin"},
      {"no ccw pin", {"rotary", "GPIO5", "", ""}, "no ccw pin"},
      {"a pin the board lacks", {"rotary", "GPIO5", "GPIO99", ""}, "invalid ccw pin \"GPIO99\""},
      {"one pin twice", {"rotary", "GPIO5", "GPIO6", "P1_29"}, "cw and sw pins are both GPIO5"},
      {"a display's dc pin",
       {"rotary", "GPIO5", "GPIO6", "GPIO24"},
       "sw pin \"GPIO24\" is the dc pin of the left display"},
      {"a display's reset pin",
       {"rotary", "P1_22", "GPIO6", ""},
       "cw pin \"P1_22\" is the reset pin of the right display"},
  };
  for (const auto& c : cases) {
    auto knob = Knob::Open(c.encoder, spi);
    ASSERT_FALSE(knob) << c.name;
    EXPECT_EQ(knob.error().message(), "error loading the encoder: " + c.want) << c.name;
  }
  EXPECT_TRUE(lines.watched.empty()) << "no line is requested for a block that is wrong";

  lines.refusal = platform::Error("GPIO5: request as input on /dev/gpiochip0: busy");
  EXPECT_EQ(Knob::Open(kEncoder, {}).error().message(),
            "error loading the encoder: GPIO5: request as input on /dev/gpiochip0: busy");
  lines.refusal.reset();

  // The channels as they come, the switch debounced; a switch may be left out.
  ASSERT_TRUE(Knob::Open(kEncoder, spi));
  EXPECT_EQ(lines.watched, (std::vector<std::string>{"GPIO5 0us", "GPIO6 0us", "GPIO13 5000us"}));
  auto knob = Knob::Open({"rotary", "P1_29", "P1_31", ""}, {});
  ASSERT_TRUE(knob);
  EXPECT_EQ(lines.watched, (std::vector<std::string>{"GPIO5 0us", "GPIO6 0us"}));
  EXPECT_EQ((*knob)->pins(), "cw=GPIO5 ccw=GPIO6");
}

TEST_F(KnobTest, ReportsTurnsAndPressesAddingUpWhatTheControllerHasNotTaken) {
  auto knob = Knob::Open(kEncoder, {});
  ASSERT_TRUE(knob) << knob.error().message();
  const platform::sync::Chan<Knob::Event> events = (*knob)->events();

  lines.add(detent(true, 0));
  EXPECT_EQ(events.take(), (Knob::Event{1, 0}));
  lines.add(press(10));
  EXPECT_EQ(events.take(), (Knob::Event{0, 1}));

  // Three detents anticlockwise and a press before the controller looks: however the thread
  // took them, the reports add up to them.
  std::vector<Edge> burst;
  for (int i = 0; i < 3; ++i) {
    const std::vector<Edge> one = detent(false, 200 + 4 * i);
    burst.insert(burst.end(), one.begin(), one.end());
  }
  lines.add(burst);
  lines.add(press(300));
  Knob::Event total;
  while (total != Knob::Event{-3, 1}) {
    std::optional<Knob::Event> e = events.take();
    ASSERT_TRUE(e);
    total.turn += e->turn;
    total.presses += e->presses;
  }

  // Halted while it sleeps, the thread ends at once and the queue closes.
  (*knob)->Halt();
  EXPECT_EQ(events.take(), std::nullopt);
}

TEST_F(KnobTest, HaltEndsTheThreadWhileAReportWaitsForTheController) {
  auto knob = Knob::Open(kEncoder, {});
  ASSERT_TRUE(knob);
  lines.add(detent(true, 0));
  // Nobody takes the report; destroying the knob must not wait for that.
  knob->reset();
}

}  // namespace
}  // namespace ostrel::input
