// The panel's controls on the MPD player, against a scripted server: what the knob asks goes
// over the polling connection between its polls, a command at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/player/mpd/player.h"
#include "ostrel/player/mpd/test_probe.h"
#include "ostrel/player/mpd/testing/fake_server.h"

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr auto kPatience = 10s;

// A server whose status reports `volume` and `state`, and that does what the controls ask.
Handler server(const std::string& volume, const std::string& state) {
  std::map<std::string, std::vector<std::string>> answers = {
      {"status", {"volume: " + volume, "state: " + state, "OK"}},
      {"currentsong", {"file: a.flac", "OK"}},
      {"idle", {}}};
  for (const char* done : {"pause 0", "pause 1", "play", "stop", "previous"})
    answers[done] = {"OK"};
  for (int v = 0; v <= 100; ++v) answers["setvol " + std::to_string(v)] = {"OK"};
  return follow({send("OK MPD 0.23.5"), answerAll(std::move(answers))});
}

// A player following the server, with its events taken as they come, once its first status
// has arrived.
class Followed {
 public:
  explicit Followed(Handler handler) {
    auto started = FakeServer::start({std::move(handler)});
    EXPECT_TRUE(started);
    server = std::move(*started);
    auto made = Player::New(server->addr(), "");
    EXPECT_TRUE(made);
    player = std::move(*made);
    events = *player->Events();
    EXPECT_TRUE(eventWhere(
        events, [](const Event& e) { return kindOf(e) == "status"; }, kPatience));
    taker = std::thread([this] {
      while (!stop) (void)nextEvent(events, 50ms);
    });
  }
  ~Followed() {
    stop = true;
    taker.join();
  }

  // What the player sent on the polling connection beyond its polls.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const std::string& line : server->received(0)) {
      if (line != "status" && line != "currentsong") out.push_back(line);
    }
    return out;
  }
  // Waits until the player has sent `count` such commands.
  bool sent(std::size_t count) const {
    return waitUntil([&] { return commands().size() >= count; }, kPatience);
  }

  std::unique_ptr<FakeServer> server;
  std::unique_ptr<Player> player;
  platform::sync::Chan<EventPtr> events{0};

 private:
  std::atomic<bool> stop{false};
  std::thread taker;
};

TEST(ControlsTest, TurnsChangeTheVolumeFromTheStatusAddingUpWithinItsRange) {
  const LogCapture log;
  {
    Followed f(server("80", "play"));
    // Three detents of 2: one setvol, or several that add up to six above what the status said.
    for (int i = 0; i < 3; ++i) f.player->ChangeVolume(2);
    ASSERT_TRUE(waitUntil(
        [&] { return !f.commands().empty() && f.commands().back() == "setvol 86"; }, kPatience))
        << ::testing::PrintToString(f.commands());
    for (const std::string& c : f.commands()) EXPECT_TRUE(c.starts_with("setvol 8")) << c;
    EXPECT_TRUE(
        log.waitFor({"level=debug", "msg=\"player command\"", "command=\"setvol 86\"", "loop=main"},
                    1, kPatience))
        << log.text();
  }
  {
    Followed f(server("98", "play"));
    f.player->ChangeVolume(6);
    ASSERT_TRUE(f.sent(1));
    f.player->ChangeVolume(4);  // already at the top: nothing to send
    f.player->ChangeVolume(-200);
    ASSERT_TRUE(f.sent(2));
    EXPECT_EQ(f.commands(), (std::vector<std::string>{"setvol 100", "setvol 0"}));
  }
}

TEST(ControlsTest, APlayerWithoutVolumeGetsNoCommandAndOneWarning) {
  const LogCapture log;
  Followed f(server("-1", "play"));
  f.player->ChangeVolume(2);
  f.player->ChangeVolume(2);
  // Served in order: once the stop is there, both turns were seen to.
  f.player->Request(Action::stop);
  ASSERT_TRUE(f.sent(1));
  f.player->ChangeVolume(-2);
  f.player->Request(Action::previous);
  ASSERT_TRUE(f.sent(2));
  EXPECT_EQ(f.commands(), (std::vector<std::string>{"stop", "previous"}));
  EXPECT_EQ(
      log.matching({"level=warning", "msg=\"volume not changed: the player reports none\""}).size(),
      1U)
      << log.text();
}

TEST(ControlsTest, APressPausesPlaysOnOrStarts) {
  const struct {
    const char* state;
    const char* want;
  } cases[] = {{"play", "pause 1"}, {"pause", "pause 0"}, {"stop", "play"}};
  for (const auto& c : cases) {
    Followed f(server("50", c.state));
    f.player->Request(Action::toggle);
    ASSERT_TRUE(f.sent(1)) << c.state;
    EXPECT_EQ(f.commands(), std::vector<std::string>{c.want}) << c.state;
  }
}

TEST(ControlsTest, ARefusedCommandIsLoggedOnceAndTheConnectionGoesOn) {
  const LogCapture log;
  Followed f(server("50", "play"));
  f.player->Request(Action::next);  // not in the script: refused
  ASSERT_TRUE(log.waitFor({"level=warning", "msg=\"player refused command\"", "command=next",
                           "error=\"mpd: ACK [5@0] {} unknown command \\\"next\\\"\""},
                          1, kPatience))
      << log.text();
  f.player->Request(Action::previous);
  ASSERT_TRUE(f.sent(2));
  EXPECT_EQ(log.matching({"msg=\"player refused command\""}).size(), 1U);
  EXPECT_TRUE(log.matching({"main loop terminating"}).empty()) << log.text();
  EXPECT_EQ(f.server->accepted(), 2U) << "no reconnection";
}

TEST(ControlsTest, WhatIsAskedWhileNotConnectedIsDropped) {
  const LogCapture log;
  auto player = Player::New("127.0.0.1:1", "");
  ASSERT_TRUE(player);
  (*player)->ChangeVolume(2);
  (*player)->Request(Action::toggle);
  EXPECT_EQ(
      log.matching({"level=debug", "msg=\"control dropped: the player is not connected\""}).size(),
      2U);
}

}  // namespace
}  // namespace ostrel::player::mpd
