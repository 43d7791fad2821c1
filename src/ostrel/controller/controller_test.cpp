#include "ostrel/controller/controller.h"
#include "ostrel/player/fake_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/audio/registry.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/player/registry.h"
#include "platform/host/driver.h"
#include "platform/log/log.h"
#include "platform/log/log_capture_for_test.h"
#include "platform/sync/chan.h"

namespace ostrel::controller {

// The loop's steps, for a test that runs them on a clock of its own.
struct ControllerProbe {
  static void event(Controller& c, const player::EventPtr& e, Controller::TimePoint now) {
    c.handlePlayer(e, now);
  }
  static void frame(Controller& c, Controller::TimePoint due) { c.handleFrame(due); }
  // As if something else had drawn on the panels: the next frame hands the offline picture over.
  static void forgetOffline(Controller& c) { c.visual_.offline->Forget(); }
  // The knob's reports as the loop hands them over, under the given `controls` block.
  static void useControls(Controller& c, const config::Controls& controls) {
    c.controls_ = controls;
  }
  static void knob(Controller& c, const input::Knob::Event& e, Controller::TimePoint now) {
    c.handleKnob(e, now);
  }
  // The `rest` block, its timer started at `start` as the loop starts it.
  static void useRest(Controller& c, const config::Rest& rest, Controller::TimePoint start) {
    c.restBlock_ = rest;
    c.rest_.emplace(rest, start);
  }
};

namespace {

using namespace std::chrono_literals;
using platform::Error;
using platform::Status;

// The one type name under which the player, audio and display registries all know their fakes;
// fakeConfig puts it in every block.
constexpr const char* kFake = "controller-test";

// What the fake player, audio source and displays do and what was done to them. The loop's
// thread and the test's thread both use it, hence the lock.
struct World {
  // Unset means success. The first two make the factories fail, so NewController fails; the third
  // makes the player fail only when its event queue is asked for, which happens in Run.
  std::optional<Error> playerFails, audioFails, eventsFail;
  std::map<std::string, Error> loadFails, fillFails, drawFails, haltFails;  // by display side
  std::map<std::string, std::vector<std::uint8_t>> drawn;  // the last bitmap, by display side
  // Capacity zero: a put waits until the loop takes the event, and send() relies on that. The
  // player's hook returns a copy of this object, so copies have to share one queue.
  platform::sync::Chan<player::EventPtr> events{0};

  void note(std::string entry) {
    const std::lock_guard lock(mutex);
    journal.push_back(std::move(entry));
  }
  std::vector<std::string> notes() {
    const std::lock_guard lock(mutex);
    return journal;
  }
  // The notes that start with `prefix`, e.g. "halt".
  std::vector<std::string> notes(const std::string& prefix) {
    // Takes no lock here, because notes() locks for itself and std::mutex cannot be locked twice
    // by one thread. The search then runs on a copy, so the loop may go on noting meanwhile.
    std::vector<std::string> out;
    for (const std::string& n : notes()) {
      if (n.starts_with(prefix)) out.push_back(n);
    }
    return out;
  }

  // Guards `journal` and `drawn`, but not the failure settings above.
  std::mutex mutex;
  std::vector<std::string> journal;
};

World* world = nullptr;  // the current test's, set by the fixture

class FakeStream final : public audio::Stream {
 public:
  std::int32_t Channels() const override { return 2; }
  Status Halt() override {
    world->note("halt audio");
    return {};
  }
  platform::text::Frequency SampleRate() const override {
    return platform::text::Frequency::hertz(44100);
  }
  // Noted as "read audio".
  platform::sync::Chan<audio::Block> Samples() override {
    world->note("read audio");
    return samples_;
  }
  std::string Type() const override { return kFake; }

 private:
  platform::sync::Chan<audio::Block> samples_{0};
};

// A 128 × 64 panel named by its block's `port` ("left" or "right").
class FakeDisplay final : public hardware::Display {
 public:
  explicit FakeDisplay(std::string side) : side_(std::move(side)) {}
  const platform::raster::ColorModel& ColorModel() const override {
    return pixel::monochromeModel();
  }
  hardware::Rectangle Bounds() const override { return platform::raster::Rect(0, 0, 128, 64); }
  hardware::Color At(int, int) const override { return {}; }
  void Set(int, int, hardware::Color) override {}
  // Noted as "draw <side>", or "draw <side> dark" for a picture of no lit pixel.
  Status Draw(hardware::Rectangle, const platform::raster::Image& src, hardware::Point) override {
    const auto* bitmap = dynamic_cast<const pixel::VerticalLSB*>(&src);
    if (bitmap != nullptr) {
      const std::lock_guard lock(world->mutex);
      world->drawn[side_] = bitmap->Pix;
    }
    const bool dark = bitmap != nullptr &&
                      std::ranges::all_of(bitmap->Pix, [](std::uint8_t b) { return b == 0; });
    return outcome(world->drawFails, "draw " + side_ + (dark ? " dark" : ""));
  }
  // Noted as "draw <side> changes".
  Status DrawChanges(const pixel::VerticalLSB& frame) override {
    {
      const std::lock_guard lock(world->mutex);
      world->drawn[side_] = frame.Pix;
    }
    return outcome(world->drawFails, "draw " + side_ + " changes");
  }
  Status Fill(hardware::Color) override { return outcome(world->fillFails, "fill " + side_); }
  Status Halt() override { return outcome(world->haltFails, "halt " + side_); }
  Status SwitchOn() override { return outcome({}, "switch on " + side_); }
  Status SetContrast(std::uint8_t level) override {
    return outcome({}, "contrast " + side_ + " " + std::to_string(level));
  }
  // What a panel set up at a contrast of its own reports.
  std::uint8_t StartContrast() const override { return 0xC0; }
  Status Refresh() override { return {}; }
  hardware::Point Size() const override { return {128, 64}; }
  std::string Type() const override { return kFake; }

 private:
  // Notes the call, then fails it if the test asked for that.
  Status outcome(const std::map<std::string, Error>& failures, std::string entry) const {
    // Noted before the failure is looked up, so a failed call appears in the journal as well. The
    // tests that count retries depend on this.
    world->note(std::move(entry));
    const auto failure = failures.find(side_);
    if (failure != failures.end()) return platform::fail(failure->second);
    return {};
  }

  std::string side_;
};

// Registers the fakes while the program's static objects are being initialised, before a test
// runs. No World exists at that time, so the factories capture nothing and look at `world` each
// time they are called; it must point at a live World whenever a controller is made or running.
// Nothing reads the constant, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = [] {
  player::Register(
      kFake,
      [](const config::Player&) -> platform::Result<std::shared_ptr<player::Player>> {
        if (world->playerFails) return platform::fail(*world->playerFails);
        return std::make_shared<player::FakePlayer>(
            "fake", kFake,
            player::FakePlayer::Hooks{
                .events = []() -> platform::Result<platform::sync::Chan<player::EventPtr>> {
                  if (world->eventsFail) return platform::fail(*world->eventsFail);
                  return world->events;
                },
                .halted = [] { world->note("halt player"); }});
      },
      nullptr, 0);
  audio::Register(kFake,
                  [](const config::Audio&) -> platform::Result<std::unique_ptr<audio::Stream>> {
                    if (world->audioFails) return platform::fail(*world->audioFails);
                    return std::make_unique<FakeStream>();
                  });
  hardware::display::Register(kFake,
                              [](const config::DisplayConfig& block)
                                  -> platform::Result<std::unique_ptr<hardware::Display>> {
                                // A display is known by its block's Port, the same key the fill,
                                // draw and halt failures use. A load failure comes before the
                                // display exists, so that side can leave no note.
                                const auto failure = world->loadFails.find(block.Port);
                                if (failure != world->loadFails.end())
                                  return platform::fail(failure->second);
                                return std::make_unique<FakeDisplay>(block.Port);
                              });
  return true;
}();

using platform::log::testing::LogCapture;

// Polls `done` until it holds, for at most a generous while.
bool eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit independent of changes to the wall clock. The condition is
  // tested before the deadline, so `done` runs at least once, and a condition that already holds
  // costs no wait.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The counts of the "frame rate" lines so far.
std::vector<long> frameRates(const LogCapture& log) {
  std::vector<long> out;
  const std::regex count(R"(msg="frame rate" fps=(\d+) type=controller)");
  // The quote before "frame" matters: it keeps out the "setting frame rate" lines that are logged
  // when the controller is made. Reports are returned in the order they were logged, so an index
  // taken from an earlier size() points at the first report after it.
  for (const std::string& line : log.lines("msg=\"frame rate\"")) {
    std::smatch m;
    if (std::regex_search(line, m, count)) out.push_back(std::stol(m[1]));
  }
  return out;
}

// Every panel gets the fake type, the colour one included, so a controller that did load the
// colour display would give itself away. With the default rate of 0 the controller falls back to
// its default frame interval.
config::Config fakeConfig(std::int32_t fps = 0) {
  config::Config c;
  c.Player.Type = kFake;
  c.Audio.Type = kFake;
  c.Display.FPS = fps;
  c.Display.Left.Type = kFake;
  c.Display.Left.Port = "left";
  c.Display.Right.Type = kFake;
  c.Display.Right.Port = "right";
  c.Display.Color.Type = kFake;
  c.Display.Color.Port = "color";
  return c;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { world = &world_; }
  void TearDown() override {
    // A failed ASSERT leaves a test early with the loop still running, and destroying a joinable
    // std::thread ends the whole process. The join also has to come before `world` is cleared,
    // since the loop's fakes write through that pointer until it ends.
    if (loop_.joinable()) {
      token_.cancel();
      loop_.join();
    }
    world = nullptr;
  }

  // The controller of the test, kept until the loop has ended; null when it was not made.
  Controller* build(std::int32_t fps = 0) {
    auto made = NewController(fakeConfig(fps));
    // The message after << is evaluated only when the check fails, so error() is not asked of a
    // successful result.
    EXPECT_TRUE(made.has_value()) << made.error().message();
    // A second build() in one test destroys the controller before it, but only after the new one
    // was made.
    controller_ = made ? std::move(*made) : nullptr;
    return controller_.get();
  }

  // Runs the controller's loop on a thread of its own, as main would on the main thread.
  void start() {
    // `ended_` is written on the loop's thread without a lock; stop() reads it only after the
    // join, which makes the write visible.
    loop_ = std::thread([this] { ended_ = controller_->Run(token_); });
  }
  Status stop() {
    token_.cancel();
    loop_.join();
    return ended_;
  }

  // Hands the loop an event; returns once the loop took it, so the one before was handled.
  void send(player::EventPtr event) { ASSERT_TRUE(world_.events.put(std::move(event))); }

  // Members are destroyed in reverse order, so the world, the log capture and the player declared
  // up here outlive the controller below them.
  World world_;
  LogCapture log_;
  // The player the test's events come from; it outlives the loop, which prints them.
  player::FakePlayer player_{"fake", kFake};
  std::unique_ptr<Controller> controller_;
  platform::sync::CancellationToken token_;
  std::thread loop_;
  Status ended_;
};

TEST_F(ControllerTest, LogsHostDriversFailuresFirstThenSkippedThenLoaded) {
  using platform::host::DriverOutcome;
  // Clears whatever drivers are registered, so that the log lines come from these three alone.
  platform::host::resetForTest();
  // Registered as loaded, skipped, failed, which is the reverse of the order expected in the log;
  // the test would not notice a missing sort by outcome if both orders agreed.
  platform::host::registerDriver({"a-loaded", 0, [] { return DriverOutcome::Loaded(); }});
  platform::host::registerDriver(
      {"b-skipped", 1, [] { return DriverOutcome::Skipped(Error("no such board")); }});
  platform::host::registerDriver(
      {"c-failed", 2, [] { return DriverOutcome::Failed(Error("permission denied")); }});
  Controller* const controller = build();
  // Done before the assertion, which may leave the test, so these drivers do not stay behind for
  // later ones.
  platform::host::resetForTest();
  ASSERT_NE(controller, nullptr);

  EXPECT_EQ(log_.lines("msg=\"host driver"),
            (std::vector<std::string>{
                R"(level=trace msg="host driver failed to load" driver="c-failed: permission )"
                R"(denied" error="permission denied" type=controller)",
                R"(level=trace msg="host driver skipped" driver="b-skipped: no such board" )"
                R"(type=controller)",
                R"(level=debug msg="host driver loaded" driver=a-loaded type=controller)"}));
}

TEST_F(ControllerTest, AHostLayerThatCannotStartIsReturnedBeforeAnythingIsMade) {
  platform::host::resetForTest();
  platform::host::registerDriver({"twice", 0, nullptr});
  platform::host::registerDriver({"twice", 0, nullptr});
  const auto made = NewController(fakeConfig());
  platform::host::resetForTest();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "host driver \"twice\" is registered twice");
  // Making a fake leaves no note, but halting it does, and NewController halts what it made when a
  // later step fails. An empty journal therefore covers both.
  EXPECT_TRUE(world_.notes().empty());
}

// Each case fails one step of NewController, in the order the steps run, so the expected halts
// grow by one as more exists. A display that failed to load is not halted, while one that loaded
// and then failed its fill is. Load errors are wrapped with the side's name; fill errors come back
// as they are.
TEST_F(ControllerTest, AFailedStepHaltsOnlyWhatWasMadeBeforeIt) {
  const Error cause("i2c: no device at 0x3c");
  const struct {
    std::string name;
    std::function<void(World&)> fail;
    std::string message;  // the returned error's
    std::vector<std::string> halts;
  } cases[] = {
      {"player", [&](World& w) { w.playerFails = cause; }, cause.message(), {}},
      {"audio", [&](World& w) { w.audioFails = cause; }, cause.message(), {"halt player"}},
      {"left load",
       [&](World& w) { w.loadFails.emplace("left", cause); },
       "error loading left display driver: i2c: no device at 0x3c",
       {"halt player", "halt audio"}},
      {"left fill",
       [&](World& w) { w.fillFails.emplace("left", cause); },
       cause.message(),
       {"halt player", "halt audio", "halt left"}},
      {"right load",
       [&](World& w) { w.loadFails.emplace("right", cause); },
       "error loading right display driver: i2c: no device at 0x3c",
       {"halt player", "halt audio", "halt left"}},
      {"right fill",
       [&](World& w) { w.fillFails.emplace("right", cause); },
       cause.message(),
       {"halt player", "halt audio", "halt left", "halt right"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh World and a fresh log capture for each case keep the halts of earlier cases out of
    // the counts.
    World w;
    world = &w;
    c.fail(w);
    const LogCapture log;
    const auto made = NewController(fakeConfig());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), c.message);
    // Looks through the wrapping: the caller can still find the driver's own error inside "error
    // loading left display driver: ...".
    EXPECT_TRUE(platform::is(made.error(), cause));
    EXPECT_EQ(w.notes("halt"), c.halts);
    EXPECT_EQ(log.lines("msg=\"halt").size(), c.halts.size());
  }
}

// The logged `fps` is the computed interval, not the rate: 1,000,000,000 ns divided by the
// setting, cut to whole nanoseconds. So 25 gives 40ms and 15 gives 66,666,666 ns. A result that is
// not positive is logged and then replaced by the default: -1 gives -1s, and 2,000,000,000 divides
// down to 0. A setting of 0 cannot be divided by and is logged as 0s.
TEST_F(ControllerTest, FrameRateSettingGivesTheInterval) {
  const struct {
    std::int32_t fps;
    std::string line;
    std::chrono::nanoseconds interval;
  } cases[] = {
      {0, R"(msg="setting default frame rate" fps=0s)", 66'666'666ns},
      {15, R"(msg="setting frame rate" fps=66.666666ms)", 66'666'666ns},
      {25, R"(msg="setting frame rate" fps=40ms)", 40ms},
      {1, R"(msg="setting frame rate" fps=1s)", 1s},
      {2000, R"(msg="setting frame rate" fps="500µs")", 500us},
      {-1, R"(msg="setting default frame rate" fps=-1s)", 66'666'666ns},
      {2'000'000'000, R"(msg="setting default frame rate" fps=0s)", 66'666'666ns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    const LogCapture log;
    Controller* const controller = build(c.fps);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->frameInterval(), c.interval);
    EXPECT_EQ(log.lines("frame rate\""),
              std::vector<std::string>{"level=debug " + c.line + " type=controller"});
  }
}

TEST_F(ControllerTest, FillsEachPanelOnceInTurnAndLeavesColourAlone) {
  Controller* const controller = build();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(world_.notes(), (std::vector<std::string>{"fill left", "fill right"}));
  EXPECT_EQ(controller->Color, nullptr);
}

TEST_F(ControllerTest, CancellingTearsDownInOrderAndReturnsTheCancellationError) {
  // Only the left halt fails, to show that the right panel is still halted after it and that the
  // outcome reaches the log but not Run's result.
  world_.haltFails.emplace("left", Error("i2c: bus gone"));
  // The default interval of about 66.7 ms is longer than the 25 ms between measuring ticks; the
  // limit of one frame below rests on that.
  Controller* const controller = build();
  ASSERT_NE(controller, nullptr);
  start();
  // The first measuring tick reports whatever was counted in its 25 ms: at most one frame.
  ASSERT_TRUE(eventually([&] { return !frameRates(log_).empty(); }));
  EXPECT_LE(frameRates(log_).front(), 1);

  const Status ended = stop();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().same(platform::sync::cancelledError()));
  EXPECT_EQ(world_.notes("halt"),
            (std::vector<std::string>{"halt player", "halt audio", "halt left", "halt right"}));
  EXPECT_EQ(log_.lines("msg=\"halt"),
            (std::vector<std::string>{
                R"(level=debug msg="halt player" error="<nil>" type=controller)",
                R"(level=debug msg="halt audio" error="<nil>" type=controller)",
                R"(level=debug msg="halt left screen" error="i2c: bus gone" type=controller)",
                R"(level=debug msg="halt right screen" error="<nil>" type=controller)"}));
  const std::vector<std::string> running = log_.lines("running");
  EXPECT_EQ(running, std::vector<std::string>{
                         R"(level=info msg="Ostrel controller running..." type=controller)"});
}

TEST_F(ControllerTest, LogsEveryEventKindFromThePlayer) {
  Controller* const controller = build();
  ASSERT_NE(controller, nullptr);
  start();

  // An event kind the controller does not know.
  class SeekEvent final : public player::Event {
   public:
    explicit SeekEvent(const player::Player* from) : Event(from, platform::text::Time()) {}
    std::string String() const override { return "seek player=fake"; }
  };
  const player::Player* p = &player_;
  // A default time prints as 0001-01-01 00:00:00 +0000 UTC, which lets the expected lines be
  // written out in full.
  const platform::text::Time t;
  auto track = std::make_shared<player::Track>();
  track->Artist = "Nick Drake";
  track->Title = "Road";
  auto status = std::make_shared<player::Status>();
  status->Playing = true;
  send(std::make_shared<player::ConnectedEvent>(p, t));
  send(std::make_shared<player::StatusEvent>(p, t, status));
  send(std::make_shared<player::PlayEvent>(p, t, track));
  send(std::make_shared<player::DisconnectedEvent>(p, t));
  send(std::make_shared<SeekEvent>(p));
  // No further event is needed to flush the last one: the loop had taken it when send() returned,
  // and Run ends only after handling it, so the log is complete after the join.
  ASSERT_TRUE(stop().error().same(platform::sync::cancelledError()));

  std::vector<std::string> heads;
  for (const std::string& line : log_.lines("from=player")) {
    EXPECT_TRUE(line.ends_with(" type=controller")) << line;
    // Cuts each line before its `from` field, leaving two heads per event: the trace line every
    // event gets, then the line of its own kind. The fields cut away from the status, play and
    // unknown events are checked further down.
    heads.push_back(line.substr(0, line.find(" from=player")));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{
                       R"(level=trace msg="new event" event="connected player=fake time=)"
                       R"(0001-01-01 00:00:00 +0000 UTC")",
                       R"(level=info msg="player connected")",
                       R"(level=trace msg="new event" event="status player=fake time=)"
                       R"(0001-01-01 00:00:00 +0000 UTC status=)" +
                           status->String() + "\"",
                       R"(level=trace msg="player status")",
                       R"(level=trace msg="new event" event="play player=fake time=)"
                       R"(0001-01-01 00:00:00 +0000 UTC track=)" +
                           track->String() + "\"",
                       R"(level=info msg="now playing")",
                       R"(level=trace msg="new event" event="disconnected player=fake time=)"
                       R"(0001-01-01 00:00:00 +0000 UTC")",
                       R"(level=warning msg="player disconnected")",
                       R"(level=trace msg="new event" event="seek player=fake")",
                       R"(level=warning msg="unhandled event" event="seek player=fake")",
                   }));
  EXPECT_EQ(log_.lines("msg=\"player status\""),
            std::vector<std::string>{R"(level=trace msg="player status" from=player state=")" +
                                     status->String() + "\" type=controller"});
  EXPECT_EQ(log_.lines("msg=\"now playing\""),
            std::vector<std::string>{R"(level=info msg="now playing" from=player track=")" +
                                     track->String() + "\" type=controller"});
  EXPECT_EQ(log_.lines("msg=\"unhandled event\""),
            std::vector<std::string>{R"(level=warning msg="unhandled event" )"
                                     R"(event="seek player=fake" from=player type=controller)"});
}

TEST_F(ControllerTest, TheOfflineScreenIsDrawnOnlyWhileThePlayerIsAway) {
  Controller* const controller = build(1000);  // a frame every millisecond
  ASSERT_NE(controller, nullptr);
  const player::Player* p = &player_;
  const auto draws = [&] { return world_.notes("draw left").size(); };
  start();
  ASSERT_TRUE(eventually([&] { return draws() >= 1; }));
  // The frames go on, but the panels show the picture already: it is not handed over again.
  const std::size_t away = frameRates(log_).size();
  ASSERT_TRUE(eventually([&] { return frameRates(log_).size() >= away + 2; }));
  EXPECT_EQ(draws(), 1U);
  EXPECT_EQ(world_.notes("draw right").size(), 1U);

  send(std::make_shared<player::ConnectedEvent>(p, platform::text::Time()));
  send(std::make_shared<player::ConnectedEvent>(p, platform::text::Time()));  // handled the 1st
  const std::size_t drawnBefore = draws();
  // Two reports later, the second one counts only frames handled while connected.
  const std::size_t reports = frameRates(log_).size();
  ASSERT_TRUE(eventually([&] { return frameRates(log_).size() >= reports + 2; }));
  EXPECT_GT(frameRates(log_)[reports + 1], 0) << "frames are counted while connected";
  EXPECT_EQ(draws(), drawnBefore);

  send(std::make_shared<player::DisconnectedEvent>(p, platform::text::Time()));
  // Back once more: whatever was drawn while connected is gone from the panels.
  EXPECT_TRUE(eventually([&] { return draws() > drawnBefore; }));
  // Panels that showed the offline screen keep it: no dark picture.
  EXPECT_TRUE(world_.notes("draw left dark").empty());
  EXPECT_TRUE(world_.notes("draw right dark").empty());
}

TEST_F(ControllerTest, APanelNeverDrawnWhenThePlayerConnectsGetsOneDarkPicture) {
  // The left panel fails every draw, so the offline screen never reaches the right one either.
  world_.drawFails.emplace("left", Error("i2c: remote I/O error"));
  Controller* const controller = build(1000);
  ASSERT_NE(controller, nullptr);
  const player::Player* p = &player_;
  start();
  send(std::make_shared<player::ConnectedEvent>(p, platform::text::Time()));
  // Sent only so that the connected event is known to be handled. The checks that follow do not
  // wait, so they also require the dark pictures to be tried while that event is handled, and the
  // right panel's to be drawn although the left one's failed.
  send(std::make_shared<player::StatusEvent>(p, platform::text::Time(), nullptr));
  EXPECT_EQ(world_.notes("draw right"), std::vector<std::string>{"draw right dark"});
  // The draw is noted even though it fails, so the attempt can be seen here.
  EXPECT_EQ(world_.notes("draw left").back(), "draw left dark");
  EXPECT_EQ(log_.lines("dark picture failed").front(),
            R"(level=warning msg="dark picture failed" error="i2c: remote I/O error" )"
            R"(screen=left type=controller)");

  // The left one's is tried again at the next frames; the right one, dark now, is left alone.
  ASSERT_TRUE(eventually([&] { return world_.notes("draw left dark").size() >= 3; }));
  EXPECT_EQ(world_.notes("draw right"), std::vector<std::string>{"draw right dark"});
}

TEST_F(ControllerTest, WhileConnectedAPanelWithAScreenShowsItAndTheOtherIsLeftAlone) {
  config::Config config = fakeConfig(1000);
  config.Screens = config::Screens{"blank", ""};
  auto made = NewController(config);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  controller_ = std::move(*made);
  const player::Player* p = &player_;
  const auto drawn = [&](const std::string& side) {
    const std::lock_guard lock(world_.mutex);
    return world_.drawn[side];
  };
  const auto unlit = [](const std::vector<std::uint8_t>& pix) {
    return !pix.empty() && std::all_of(pix.begin(), pix.end(), [](auto b) { return b == 0; });
  };
  start();
  ASSERT_TRUE(eventually([&] { return !drawn("right").empty(); }));
  const std::vector<std::uint8_t> offline = drawn("left");

  send(std::make_shared<player::ConnectedEvent>(p, platform::text::Time()));
  ASSERT_TRUE(eventually([&] { return unlit(drawn("left")); }));
  send(std::make_shared<player::ConnectedEvent>(p, platform::text::Time()));  // handled the 1st
  const std::size_t rightDraws = world_.notes("draw right").size();
  const std::size_t reports = frameRates(log_).size();
  ASSERT_TRUE(eventually([&] { return frameRates(log_).size() >= reports + 2; }));
  EXPECT_EQ(world_.notes("draw right").size(), rightDraws);

  send(std::make_shared<player::DisconnectedEvent>(p, platform::text::Time()));
  EXPECT_TRUE(eventually([&] { return drawn("left") == offline; }));
  EXPECT_EQ(
      log_.lines("msg=\"showing screens while connected\""),
      std::vector<std::string>{R"(level=debug msg="showing screens while connected" left=blank )"
                               R"(right= type=controller)"});
}

// Nobody sees a spectrum while the player is away: its source is not read before the first
// frame that shows it.
TEST_F(ControllerTest, ASpectrumLeavesTheAudioUnreadUntilThePlayerConnects) {
  config::Config config = fakeConfig(1000);
  config.Screens = config::Screens{"", "spectrum"};
  auto made = NewController(config);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  controller_ = std::move(*made);
  start();
  // The offline picture, and frames for over a second after it.
  ASSERT_TRUE(eventually(
      [&] { return !world_.notes("draw right").empty() && frameRates(log_).size() >= 2; }));
  EXPECT_TRUE(world_.notes("read audio").empty());

  send(std::make_shared<player::ConnectedEvent>(&player_, platform::text::Time()));
  EXPECT_TRUE(eventually([&] { return !world_.notes("read audio").empty(); }));
  EXPECT_TRUE(log_.lines("spectrum unavailable").empty());
}

TEST_F(ControllerTest, AScreenThatFailsToShowIsLoggedAndTriedAgainNextFrame) {
  config::Config config = fakeConfig(1000);
  config.Screens = config::Screens{"", "clock"};
  auto made = NewController(config);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  controller_ = std::move(*made);
  // Set after the controller is made but before the loop starts: making it only fills the panels,
  // and the loop's thread reads this map without a lock.
  world_.drawFails.emplace("right", Error("i2c: bus gone"));
  start();
  send(std::make_shared<player::ConnectedEvent>(&player_, platform::text::Time()));
  ASSERT_TRUE(eventually([&] { return log_.lines("screen render failed").size() >= 2; }));
  EXPECT_EQ(log_.lines("screen render failed").front(),
            R"(level=warning msg="screen render failed" error="i2c: bus gone" panel=right )"
            R"(type=controller)");
}

TEST_F(ControllerTest, AFailedRenderIsLoggedAndTriedAgainNextFrame) {
  world_.drawFails.emplace("left", Error("i2c: bus gone"));
  Controller* const controller = build(1000);
  ASSERT_NE(controller, nullptr);
  start();
  ASSERT_TRUE(eventually([&] { return log_.lines("offline render failed").size() >= 2; }));
  EXPECT_EQ(log_.lines("offline render failed").front(),
            R"(level=warning msg="offline render failed" error="i2c: bus gone" type=controller)");
  // The left panel's failure ends that pass of the offline screen, so the right panel is not
  // reached.
  EXPECT_TRUE(world_.notes("draw right").empty());
}

// A controller's loop run a step at a time on a clock of the test's own, and the lines its
// failing steps wrote, by kind and panel ("offline render", "screen render left", ...), with
// the times they were written at.
class SteppedLoop {
 public:
  using Clock = ScreenPanel::Clock;

  struct Written {
    std::vector<Clock::time_point> failedAt;
    std::vector<Clock::time_point> recoveredAt;
    std::uint64_t dropped = 0;  // the sum of the counts the lines gave
    // Every line's time, in order.
    std::vector<Clock::time_point> all() const {
      std::vector<Clock::time_point> times = failedAt;
      times.insert(times.end(), recoveredAt.begin(), recoveredAt.end());
      std::ranges::sort(times);
      return times;
    }
  };

  SteppedLoop(Controller& c, const LogCapture& log)
      : c_(c), log_(log), frame_(c.frameInterval()), seen_(log.lines().size()) {}

  // Frames for `span`, with `before` called ahead of each; returns how many.
  int frames(Clock::duration span, const std::function<void(int)>& before = nullptr) {
    int count = 0;
    for (const Clock::time_point end = now_ + span; now_ < end; now_ += frame_, ++count) {
      if (before) before(count);
      ControllerProbe::frame(c_, now_);
      collect();
    }
    return count;
  }
  void event(const player::EventPtr& e) {
    ControllerProbe::event(c_, e, now_);
    collect();
  }
  std::map<std::string, Written>& kinds() { return kinds_; }

 private:
  void collect() {
    static const std::regex kindOf(
        R"re(msg="(offline render|screen render|dark picture) (failed|recovered)")re");
    static const std::regex sideOf(R"( (?:panel|screen)=(left|right) )");
    static const std::regex droppedOf(R"( dropped=(\d+) )");
    const std::vector<std::string> lines = log_.lines();
    for (; seen_ < lines.size(); ++seen_) {
      std::smatch m;
      if (!std::regex_search(lines[seen_], m, kindOf)) continue;
      const bool failed = m[2] == "failed";
      std::string kind = m[1].str();
      if (std::regex_search(lines[seen_], m, sideOf)) kind += " " + m[1].str();
      Written& w = kinds_[kind];
      (failed ? w.failedAt : w.recoveredAt).push_back(now_);
      if (std::regex_search(lines[seen_], m, droppedOf)) w.dropped += std::stoull(m[1]);
    }
  }

  Controller& c_;
  const LogCapture& log_;
  Clock::time_point now_{1000s};
  Clock::duration frame_;
  std::size_t seen_;
  std::map<std::string, Written> kinds_;
};

// No more than three of `times` in any second.
void expectAFewASecond(const std::vector<SteppedLoop::Clock::time_point>& times) {
  for (std::size_t i = 0; i + 3 < times.size(); ++i) {
    EXPECT_GE(times[i + 3] - times[i], 1s) << "line " << i;
  }
}

TEST_F(ControllerTest, APanelThatKeepsFailingLogsAFewLinesASecondAndOnceWhenItWorksAgain) {
  config::Config config = fakeConfig();
  config.Screens = config::Screens{"clock", "clock"};
  auto made = NewController(config);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  controller_ = std::move(*made);
  const Error cause("i2c: remote I/O error");
  world_.drawFails = {{"left", cause}, {"right", cause}};

  SteppedLoop loop(*controller_, log_);
  const int offline = loop.frames(10s);
  loop.event(std::make_shared<player::ConnectedEvent>(&player_, platform::text::Time()));
  const int connected = loop.frames(10s);
  world_.drawFails.clear();
  (void)loop.frames(2s);
  loop.event(std::make_shared<player::DisconnectedEvent>(&player_, platform::text::Time()));
  (void)loop.frames(2s);

  // Every failure is either written or counted in a later line, never more than three lines
  // of a kind in any second, and the kind says once that it works again.
  const std::map<std::string, int> failures = {{"offline render", offline},
                                               {"dark picture left", 1 + connected},
                                               {"dark picture right", 1 + connected},
                                               {"screen render left", connected},
                                               {"screen render right", connected}};
  ASSERT_EQ(loop.kinds().size(), failures.size());
  for (const auto& [kind, count] : failures) {
    SCOPED_TRACE(kind);
    const SteppedLoop::Written& w = loop.kinds()[kind];
    EXPECT_EQ(w.failedAt.size() + w.dropped, static_cast<std::uint64_t>(count));
    expectAFewASecond(w.all());
    EXPECT_EQ(w.recoveredAt.size(), 1U);
  }

  // The first line is as it always was; a later one counts those of its second that were left
  // out (fifteen frames a second, three written).
  const std::vector<std::string> offlineLines = log_.lines("offline render");
  ASSERT_GE(offlineLines.size(), 4U);
  EXPECT_EQ(offlineLines[0], R"(level=warning msg="offline render failed" )"
                             R"(error="i2c: remote I/O error" type=controller)");
  EXPECT_EQ(offlineLines[3], R"(level=warning msg="offline render failed" dropped=13 )"
                             R"(error="i2c: remote I/O error" type=controller)");
  EXPECT_EQ(log_.lines("msg=\"screen render failed\"").front(),
            R"(level=warning msg="screen render failed" error="i2c: remote I/O error" )"
            R"(panel=left type=controller)");
  const std::regex recoveredLine(
      R"(level=info msg="screen render recovered" dropped=\d+ panel=right type=controller)");
  EXPECT_TRUE(std::regex_match(log_.lines("msg=\"screen render recovered\"").back(), recoveredLine))
      << log_.lines("msg=\"screen render recovered\"").back();
  EXPECT_EQ(log_.lines("drawing dark picture").size(), 2U);

  // Working panels add nothing more to the log.
  const std::size_t before = log_.lines().size();
  (void)loop.frames(2s);
  loop.event(std::make_shared<player::ConnectedEvent>(&player_, platform::text::Time()));
  (void)loop.frames(2s);
  EXPECT_EQ(log_.lines().size(), before + 2) << "the event's two lines only";
}

TEST_F(ControllerTest, APanelThatFailsAndWorksByTurnsIsNoLouder) {
  Controller* const controller = build();
  ASSERT_NE(controller, nullptr);
  SteppedLoop loop(*controller, log_);
  // The offline picture goes to the panels at every frame, as if something else drew on them
  // in between; every other one fails.
  int failures = 0;
  (void)loop.frames(10s, [&](int i) {
    ControllerProbe::forgetOffline(*controller);
    if (i % 2 == 0) {
      world_.drawFails.emplace("left", Error("i2c: remote I/O error"));
      ++failures;
    } else {
      world_.drawFails.clear();
    }
  });
  world_.drawFails.clear();
  (void)loop.frames(2s);

  const SteppedLoop::Written& w = loop.kinds()["offline render"];
  EXPECT_EQ(w.failedAt.size() + w.dropped, static_cast<std::uint64_t>(failures));
  expectAFewASecond(w.all());
  EXPECT_GT(w.recoveredAt.size(), 1U);
  // The last word is that it works.
  ASSERT_FALSE(w.failedAt.empty());
  EXPECT_GT(w.recoveredAt.back(), w.failedAt.back());
}

TEST_F(ControllerTest, AnEventQueueThatFailsOrEndsEndsTheRunWithTeardown) {
  const std::vector<std::string> allHalts = {"halt player", "halt audio", "halt left",
                                             "halt right"};
  {
    world_.eventsFail = Error("mpd: events already requested");
    Controller* const controller = build();
    ASSERT_NE(controller, nullptr);
    // Run is called on the test's own thread and the token is not set, so only the event queue can
    // make it return.
    const Status ended = controller->Run(token_);
    ASSERT_FALSE(ended);
    EXPECT_TRUE(ended.error().same(*world_.eventsFail));
    EXPECT_EQ(world_.notes("halt"), allHalts);
    // The queue is asked for before the "running" line is logged, so a controller that gets none
    // does not claim to run.
    EXPECT_TRUE(log_.lines("running").empty());
  }
  {
    // A new World, because the first one still has `eventsFail` set and its journal already holds
    // the halts of the first run.
    World w;
    world = &w;
    // Closed with nothing in it before the run begins, so the loop finds the end of the queue
    // instead of an event.
    w.events.close();
    Controller* const controller = build();
    ASSERT_NE(controller, nullptr);
    const Status ended = controller->Run(token_);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().message(), "player event queue closed");
    EXPECT_EQ(w.notes("halt"), allHalts);
  }
}

TEST_F(ControllerTest, TheKnobAsksThePlayerWhatTheControlsBlockSays) {
  const struct {
    const char* name;
    config::Controls controls;
    input::Knob::Event event;
    std::vector<std::string> want;
  } cases[] = {
      {"the volume by its step", {"volume", "toggle", 2}, {3, 0}, {"asked volume +6"}},
      {"down and two presses",
       {"volume", "toggle", 5},
       {-1, 2},
       {"asked volume -5", "asked toggle", "asked toggle"}},
      {"tracks", {"track", "next", 2}, {2, 1}, {"asked next", "asked next", "asked next"}},
      {"a track back", {"track", "toggle", 2}, {-1, 0}, {"asked previous"}},
      {"a press that stops", {"none", "stop", 2}, {4, 1}, {"asked stop"}},
      {"nothing at all", {"none", "none", 2}, {4, 3}, {}},
  };
  Controller* c = build();
  ASSERT_NE(c, nullptr);
  auto* fake = dynamic_cast<player::FakePlayer*>(c->Player.get());
  ASSERT_NE(fake, nullptr);
  fake->asked = [](std::string what) { world->note("asked " + what); };
  for (const auto& k : cases) {
    world_.journal.clear();
    ControllerProbe::useControls(*c, k.controls);
    ControllerProbe::knob(*c, k.event, ScreenPanel::Clock::now());
    EXPECT_EQ(world_.notes("asked"), k.want) << k.name;
  }
}

// The rest steps reach both panels in turn, once each: the dim contrast (or the panel's own
// when lower), the switch-off, and on waking the start contrast and the picture again; while
// off no frame is drawn, not even the dark picture a connection gives undrawn panels.
TEST_F(ControllerTest, ThePanelsDimSwitchOffAndWakeAsTheRestBlockSays) {
  Controller* c = build();
  ASSERT_NE(c, nullptr);
  const ScreenPanel::Clock::time_point t0{std::chrono::hours(5)};
  ControllerProbe::useRest(*c, {std::chrono::minutes(2), std::chrono::minutes(15), false}, t0);
  const player::Player* p = &player_;
  const auto status = [&](bool playing, bool paused) {
    auto s = std::make_shared<player::Status>();
    s->Playing = playing;
    s->Paused = paused;
    return std::make_shared<player::StatusEvent>(p, platform::text::Time(), s);
  };
  const auto steps = [&] {
    std::vector<std::string> out;
    for (const std::string& n : world_.notes()) {
      if (n.starts_with("contrast") || n.starts_with("halt") || n.starts_with("switch on") ||
          n.starts_with("draw")) {
        out.push_back(n);
      }
    }
    world_.journal.clear();
    return out;
  };
  using std::chrono::minutes;
  using V = std::vector<std::string>;

  ControllerProbe::frame(*c, t0);
  EXPECT_EQ(steps(), (V{"draw left", "draw right"}));  // the offline picture
  ControllerProbe::frame(*c, t0 + minutes(2));
  EXPECT_EQ(steps(), (V{"contrast left 16", "contrast right 16"}));
  ControllerProbe::frame(*c, t0 + minutes(3));
  EXPECT_EQ(steps(), V{});
  ControllerProbe::frame(*c, t0 + minutes(15));
  EXPECT_EQ(steps(), (V{"halt left", "halt right"}));
  // Connected, stopped, then paused: still resting, nothing drawn.
  ControllerProbe::event(*c, std::make_shared<player::ConnectedEvent>(p, platform::text::Time()),
                         t0 + minutes(16));
  ControllerProbe::event(*c, status(false, false), t0 + minutes(16));
  ControllerProbe::frame(*c, t0 + minutes(16));
  ControllerProbe::event(*c, status(true, true), t0 + minutes(17));
  ControllerProbe::frame(*c, t0 + minutes(17));
  EXPECT_EQ(steps(), V{});
  // Music: awake at the start contrast, the picture sent again whole.
  ControllerProbe::event(*c, status(true, false), t0 + minutes(18));
  EXPECT_EQ(steps(),
            (V{"contrast left 192", "switch on left", "contrast right 192", "switch on right"}));
  // A pause shorter than dim, then a stop that lasts: dim after two minutes of it.
  ControllerProbe::event(*c, status(true, true), t0 + minutes(19));
  ControllerProbe::event(*c, status(true, false), t0 + minutes(20));
  ControllerProbe::event(*c, status(false, false), t0 + minutes(21));
  ControllerProbe::frame(*c, t0 + minutes(22));
  EXPECT_EQ(steps(), V{});
  ControllerProbe::frame(*c, t0 + minutes(23));
  EXPECT_EQ(steps(), (V{"contrast left 16", "contrast right 16"}));
  // A turn of the knob wakes them: only the contrast, as they were not off.
  ControllerProbe::knob(*c, {1, 0}, t0 + minutes(24));
  EXPECT_EQ(steps(), (V{"contrast left 192", "contrast right 192"}));

  EXPECT_EQ(log_.lines("msg=\"panels "),
            (V{R"(level=info msg="panels dimmed" reason=disconnected type=controller)",
               R"(level=info msg="panels off" reason=disconnected type=controller)",
               R"(level=info msg="panels awake" reason=playing type=controller)",
               R"(level=info msg="panels dimmed" reason=stopped type=controller)",
               R"(level=info msg="panels awake" reason=input type=controller)"}));
}

}  // namespace
}  // namespace ostrel::controller
