// The MPD player against Debian's real `mpd`, driven with `mpc`. Skipped where the programs
// are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/player/mpd/player.h"
#include "ostrel/player/mpd/test_probe.h"
#include "ostrel/player/mpd/testing/mpd_server.h"

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using testing::eventWhere;
using testing::kindOf;
using testing::LogCapture;
using testing::MpdServer;
using testing::nextEvent;

using Clock = std::chrono::steady_clock;

// Generous: only reached when something is wrong.
constexpr auto kPatience = 15s;

class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::missingPrograms(); !missing.empty()) {
      GTEST_SKIP() << "not installed: " << missing;
    }
  }

  // Starts the server; the player is made by follow().
  void startServer(const MpdServer::Options& options = {}) {
    platform::Result<std::unique_ptr<MpdServer>> server = MpdServer::start(options);
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
  }

  // A player for the server, with its events started.
  void follow(const std::string& password = "") {
    platform::Result<std::unique_ptr<Player>> player = Player::New(server_->addr(), password);
    ASSERT_TRUE(player) << player.error().message();
    player_ = std::move(*player);
    platform::Result<platform::sync::Chan<EventPtr>> events = player_->Events();
    ASSERT_TRUE(events);
    events_ = *events;
  }

  std::string nextKind() {
    const EventPtr event = nextEvent(events_, kPatience);
    return event ? kindOf(*event) : "none";
  }

  // The next status that satisfies `match`.
  template <typename Match>
  std::shared_ptr<const Status> statusWhere(Match match) {
    const EventPtr event = eventWhere(
        events_,
        [&match](const Event& e) {
          const auto* status = dynamic_cast<const StatusEvent*>(&e);
          return status != nullptr && match(*status->Status);
        },
        kPatience);
    if (!event) return nullptr;
    return dynamic_cast<const StatusEvent&>(*event).Status;
  }

  void mpc(std::initializer_list<std::string_view> args) {
    const platform::Result<std::string> done = server_->mpc(args);
    ASSERT_TRUE(done) << done.error().message();
  }

  // Declared first, so that it outlives the player writing to it.
  LogCapture log_;
  std::unique_ptr<MpdServer> server_;
  std::unique_ptr<Player> player_;
  platform::sync::Chan<EventPtr> events_{0};
};

constexpr char kStreamFormat[] = "PCM 44.100kHz 16-bits 2ch";

bool playing(const Status& s) {
  return s.Playing && !s.Paused;
}

TEST_F(RealServerTest, ConnectsAtOnceAndReportsEverySecond) {
  startServer();
  const auto up = Clock::now();
  follow();
  EXPECT_EQ(nextKind(), "disconnected");
  EXPECT_EQ(nextKind(), "connected");
  EXPECT_LT(Clock::now() - up, 1s);

  // A fresh server: stopped, with an empty queue and the software mixer at full volume.
  EventPtr previous = nextEvent(events_, kPatience);
  ASSERT_NE(previous, nullptr);
  const auto& first = dynamic_cast<const StatusEvent&>(*previous);
  EXPECT_EQ(first.Status->String(),
            "source=PCM 0Hz 0-bits 0ch 0 bits/s output=PCM 0Hz 0-bits 0ch 0 bits/s elapsed=0s "
            "play=false");
  EXPECT_EQ(first.Status->Volume, 100);
  EXPECT_EQ(first.Status->Track->Path, "");

  // The poll clock runs at one tick a second; a late taker may make a tick be dropped, never
  // come early.
  for (int poll = 0; poll < 3; ++poll) {
    EventPtr event = nextEvent(events_, kPatience);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(kindOf(*event), "status");
    const auto gap = event->Time().monotonic().value() - previous->Time().monotonic().value();
    EXPECT_GT(gap, 900ms);
    EXPECT_LT(gap, 2100ms);
    previous = event;
  }
}

TEST_F(RealServerTest, FollowsPlayPauseAndStop) {
  startServer();
  ASSERT_TRUE(server_->queueAll());
  follow();
  ASSERT_EQ(nextKind(), "disconnected");
  ASSERT_EQ(nextKind(), "connected");

  mpc({"play", "1"});
  const auto first = statusWhere([](const Status& s) { return playing(s) && s.Elapsed > 0s; });
  ASSERT_NE(first, nullptr) << server_->log();
  EXPECT_EQ(first->Player, player_.get());
  EXPECT_TRUE(first->Repeat);
  EXPECT_FALSE(first->Shuffle);
  // The stream as decoded, with the source's bit rate in bits per second; the song's format.
  EXPECT_TRUE(first->Source.String().starts_with(std::string(kStreamFormat) + " "))
      << first->String();
  EXPECT_GT(first->Source.BitRate, 0);
  EXPECT_EQ(first->Source.BitRate % 1000, 0);
  EXPECT_EQ(first->Output.String(), std::string(kStreamFormat) + " 0 bits/s");

  const Track& track = *first->Track;
  EXPECT_EQ(track.String(), "Artist A - Title A (3 on Album, 10s)");
  EXPECT_EQ(track.Path, MpdServer::kTaggedA);
  EXPECT_EQ(track.Date.text(), "2019-03-25 00:00:00 +0000 UTC");
  EXPECT_EQ(track.Genre, (std::vector<std::string>{"Rock", "Pop"}));

  const auto later = statusWhere([](const Status&) { return true; });
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(playing(*later));
  EXPECT_GT(later->Elapsed, first->Elapsed);

  mpc({"pause"});
  const auto paused = statusWhere([](const Status& s) { return s.Paused; });
  ASSERT_NE(paused, nullptr);
  EXPECT_TRUE(paused->Playing);
  const auto stillPaused = statusWhere([](const Status&) { return true; });
  ASSERT_NE(stillPaused, nullptr);
  EXPECT_TRUE(stillPaused->Paused);
  EXPECT_EQ(stillPaused->Elapsed, paused->Elapsed);
  EXPECT_TRUE(stillPaused->Source.String().starts_with(kStreamFormat));

  mpc({"stop"});
  const auto stopped = statusWhere([](const Status& s) { return !s.Playing; });
  ASSERT_NE(stopped, nullptr);
  EXPECT_FALSE(stopped->Paused);
  EXPECT_EQ(stopped->Elapsed, 0s);
  EXPECT_EQ(stopped->Source, AudioFormat());

  mpc({"play", "3"});
  const auto untagged = statusWhere(
      [](const Status& s) { return playing(s) && s.Track->Path == MpdServer::kUntagged; });
  ASSERT_NE(untagged, nullptr);
  EXPECT_EQ(untagged->Track->String(), " -  (0 on , 3s)");
  EXPECT_TRUE(untagged->Track->Date.isZero());
  EXPECT_EQ(untagged->Track->Genre, std::vector<std::string>{""});
  EXPECT_EQ(untagged->Output.String(), std::string(kStreamFormat) + " 0 bits/s");
}

TEST_F(RealServerTest, LogsTheServersChangeNotices) {
  startServer();
  ASSERT_TRUE(server_->queueAll());
  follow();
  ASSERT_EQ(nextKind(), "disconnected");
  ASSERT_EQ(nextKind(), "connected");
  ASSERT_TRUE(log_.waitFor({"msg=\"idle mode ready\"", "loop=idle"}, 1, kPatience));

  // Events go on being taken, as the controller would.
  mpc({"volume", "50"});
  ASSERT_NE(statusWhere([](const Status& s) { return s.Volume == 50; }), nullptr);
  EXPECT_TRUE(log_.waitFor({"msg=\"subsystem changed\"", "subsystem=mixer"}, 1, kPatience))
      << log_.text();
  mpc({"play"});
  ASSERT_NE(statusWhere(playing), nullptr);
  EXPECT_TRUE(log_.waitFor({"msg=\"subsystem changed\"", "subsystem=player"}, 1, kPatience))
      << log_.text();
  // After each notice the loop waits again.
  EXPECT_GE(log_.matching({"msg=\"enter idle mode\"", "loop=idle"}).size(), 3U);
}

TEST_F(RealServerTest, SendsThePassword) {
  startServer({.password = "secret"});
  follow("secret");
  EXPECT_EQ(nextKind(), "disconnected");
  EXPECT_EQ(nextKind(), "connected");
  const auto status = statusWhere([](const Status&) { return true; });
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Volume, 100);
}

TEST_F(RealServerTest, AWrongPasswordIsRetried) {
  startServer({.password = "secret"});
  follow("wrong");
  EXPECT_EQ(nextKind(), "disconnected");
  ASSERT_TRUE(log_.waitFor({"level=warning", "msg=\"connection failed; retrying\"",
                            "error=\"mpd: unexpected response to password: \\\"ACK [3@0] "
                            "{password} incorrect password\\\"\""},
                           2, kPatience))
      << log_.text();
  EXPECT_FALSE(events_.tryTake());
}

TEST_F(RealServerTest, WithoutThePasswordEveryPollIsRefused) {
  startServer({.password = "secret"});
  follow();
  EXPECT_EQ(nextKind(), "disconnected");
  EXPECT_EQ(nextKind(), "connected");
  EXPECT_EQ(nextKind(), "disconnected");
  EXPECT_EQ(log_.matching({"level=error", "msg=\"error retrieving status\"",
                           "error=\"mpd: ACK [4@0] {status} you don't have permission for "
                           "\\\"status\\\"\""})
                .size(),
            1U)
      << log_.text();
  // And what to do about it.
  EXPECT_EQ(log_.matching({"level=error", "msg=\"no permission to read the player's status\"",
                           "fix=\"set password in the player block of the configuration\""})
                .size(),
            1U)
      << log_.text();
}

TEST_F(RealServerTest, ReconnectsWhenTheServerComesBack) {
  startServer();
  follow();
  ASSERT_EQ(nextKind(), "disconnected");
  ASSERT_EQ(nextKind(), "connected");
  ASSERT_EQ(nextKind(), "status");

  server_->kill();
  EXPECT_EQ(nextKind(), "disconnected");
  EXPECT_TRUE(
      log_.waitFor({"msg=\"connection failed; retrying\"", "connection refused"}, 1, kPatience))
      << log_.text();
  EXPECT_FALSE(events_.tryTake());

  ASSERT_TRUE(server_->restart());
  const auto back = Clock::now();
  EXPECT_EQ(nextKind(), "connected");
  // Attempts come a second apart, so the first one after the server's return finds it.
  EXPECT_LT(Clock::now() - back, 2500ms);
  EXPECT_EQ(nextKind(), "status");
}

}  // namespace
}  // namespace ostrel::player::mpd
