// The idle loop against a scripted server: connection 0 is always the main connection (the
// cycle opens it first), connection 1 the idle one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/player/mpd/player.h"
#include "ostrel/player/mpd/test_probe.h"
#include "ostrel/player/mpd/testing/fake_server.h"

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr auto kPatience = 10s;
constexpr char kGreeting[] = "OK MPD 0.23.5";

Step serveMain() {
  return answerAll({{"status", {"state: stop", "OK"}}, {"currentsong", {"OK"}}});
}
// After its script the idle connection waits in idle mode, silent.
Step waitIdle() {
  return answerAll({{"idle", {}}});
}

struct Following {
  std::unique_ptr<FakeServer> server;
  std::unique_ptr<Player> player;
  platform::sync::Chan<EventPtr> events{0};
};

// A player following a server whose idle connection follows `idleScript`, taken as far as its
// first status event.
void follow(Following& f, Script idleScript) {
  idleScript.insert(idleScript.begin(), send(kGreeting));
  platform::Result<std::unique_ptr<FakeServer>> server = FakeServer::start(
      {testing::follow({send(kGreeting), serveMain()}), testing::follow(std::move(idleScript))});
  ASSERT_TRUE(server) << server.error().message();
  f.server = std::move(*server);
  platform::Result<std::unique_ptr<Player>> player = Player::New(f.server->addr(), "");
  ASSERT_TRUE(player);
  f.player = std::move(*player);
  f.events = *f.player->Events();
  for (const char* kind : {"disconnected", "connected", "status"}) {
    const EventPtr event = nextEvent(f.events, kPatience);
    ASSERT_NE(event, nullptr) << kind;
    ASSERT_EQ(kindOf(*event), kind);
  }
}

TEST(IdleLoopTest, LogsEachChangeNoticeAndWaitsAgain) {
  const LogCapture log;
  Following f;
  follow(f, {expect("idle"), send("changed: player"), send("changed: mixer"), send("OK"),
             expect("idle"), waitIdle()});
  ASSERT_TRUE(log.waitFor({"msg=\"idle mode ready\"", "id=1", "loop=idle"}, 1, kPatience))
      << log.text();

  const std::string addr = "addr=\"" + f.server->addr() + "\"";
  EXPECT_EQ(log.matching({"level=debug", "msg=\"subsystem changed\"", addr, "protocol=mpd",
                          "subsystem=player"})
                .size(),
            1U)
      << log.text();
  EXPECT_EQ(log.matching({"level=debug", "msg=\"subsystem changed\"", "subsystem=mixer"}).size(),
            1U);
  EXPECT_EQ(log.matching({"level=debug", "msg=\"enter idle mode\"", "loop=idle"}).size(), 2U);
  EXPECT_EQ(log.matching({"level=debug", "msg=\"starting loop\"", "loop=idle"}).size(), 1U);
  EXPECT_TRUE(f.server->mismatches().empty());
}

TEST(IdleLoopTest, AnUnexpectedLineIsLoggedAndIdleModeEnteredAgain) {
  const LogCapture log;
  Following f;
  follow(f, {expect("idle"), send("changed player"), expect("idle"), send("foo: changed: x"),
             expect("idle"), waitIdle()});
  ASSERT_TRUE(log.waitFor({"msg=\"idle mode ready\"", "id=2"}, 1, kPatience)) << log.text();

  EXPECT_EQ(log.matching({"level=warning", "msg=\"unexpected idle response\"",
                          "data=\"changed player\"", "loop=idle", "protocol=mpd"})
                .size(),
            1U)
      << log.text();
  EXPECT_EQ(log.matching({"msg=\"unexpected idle response\"", "data=\"foo: changed: x\""}).size(),
            1U);
  EXPECT_TRUE(log.matching({"subsystem changed"}).empty());
  EXPECT_TRUE(f.server->mismatches().empty());
}

// A server that answers every idle with junk at once is asked again only after a growing pause,
// and the warnings are bounded.
TEST(IdleLoopTest, JunkAnswersAreMetWithAGrowingPauseAndFewWarnings) {
  const LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  Following f;
  follow(f, {answerAll({{"idle", {"junk"}}})});
  // Seven pauses lie between the first request and the eighth: 10 ms, doubling, 1270 ms in all.
  ASSERT_TRUE(waitUntil([&] { return f.server->received(1).size() >= 8; }, kPatience))
      << log.text();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1270ms);

  // At most three warnings in each second begun, and each one the server's line.
  const std::vector<std::string> warned = log.matching({"msg=\"unexpected idle response\""});
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(took).count() + 1;
  EXPECT_GE(warned.size(), 1U);
  EXPECT_LE(static_cast<std::int64_t>(warned.size()), 3 * seconds) << log.text();
  for (const std::string& line : warned) {
    EXPECT_NE(line.find("level=warning"), std::string::npos) << line;
    EXPECT_NE(line.find("data=junk"), std::string::npos) << line;
  }
}

// The idle connection fails alone: the main loop goes on polling.
TEST(IdleLoopTest, AnEndedIdleConnectionLeavesTheMainLoopRunning) {
  struct Case {
    std::string name;
    Script idle;
    std::string error;
  };
  const std::vector<Case> cases{
      {"hang-up", {expect("idle"), hangUp()}, "error=EOF"},
      {"refused",
       {expect("idle"), send("ACK [4@0] {idle} you don't have permission for \"idle\""),
        waitIdle()},
       "error=\"mpd: ACK [4@0] {idle} you don't have permission for \\\"idle\\\"\""},
      // Not one of them is kept, but an answer without end is no idle answer.
      {"notices without end",
       {expect("idle"), stream([](std::size_t) { return "changed: player"; })},
       "error=\"mpd: response longer than 4096 lines\""},
  };
  for (const Case& c : cases) {
    const LogCapture log;
    Following f;
    follow(f, c.idle);
    ASSERT_TRUE(log.waitFor(
        {"level=error", "msg=\"idle loop terminating\"", "loop=idle", "protocol=mpd", c.error}, 1,
        kPatience))
        << c.name << "\n"
        << log.text();
    // The status events go on, with no disconnection in between.
    for (int poll = 0; poll < 2; ++poll) {
      const EventPtr event = nextEvent(f.events, kPatience);
      ASSERT_NE(event, nullptr) << c.name;
      EXPECT_EQ(kindOf(*event), "status") << c.name;
    }
    // An idle request is never repeated after a refusal.
    EXPECT_EQ(f.server->received(1), std::vector<std::string>{"idle"}) << c.name;
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
