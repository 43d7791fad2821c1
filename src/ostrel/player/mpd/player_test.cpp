#include "ostrel/player/mpd/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/player/mpd/lookup_hint.h"
#include "ostrel/player/mpd/test_probe.h"
#include "ostrel/player/mpd/testing/fake_server.h"
#include "platform/net/address.h"
#include "platform/net/refusing_port_for_test.h"
#include "platform/net/unanswered_port_for_test.h"

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the fake server's steps and the probes

// How long to wait for something that should happen; only reached when a test fails.
constexpr auto kPatience = 10s;

constexpr char kGreeting[] = "OK MPD 0.23.5";
std::vector<std::string> statusAnswer() {
  return {"volume: 80",      "repeat: 1",    "random: 0",         "state: play",
          "elapsed: 12.345", "bitrate: 320", "audio: 44100:16:2", "OK"};
}
std::vector<std::string> songAnswer() {
  return {"file: music/a.flac", "Artist: A",         "Title: T",           "Album: L",
          "Track: 3",           "duration: 215.300", "Format: 48000:24:2", "OK"};
}
constexpr char kPrintedStatus[] =
    "source=PCM 44.100kHz 16-bits 2ch 320000 bits/s output=PCM 48kHz 24-bits 2ch 0 bits/s "
    "elapsed=12.345s play=true";

// A server that greets and answers polls, commands and idle (with silence) for ever.
Step serve(const std::map<std::string, std::vector<std::string>>& extra = {}) {
  std::map<std::string, std::vector<std::string>> answers{
      {"status", statusAnswer()}, {"currentsong", songAnswer()}, {"idle", {}}};
  for (const auto& [command, lines] : extra) answers[command] = lines;
  return answerAll(std::move(answers));
}
Handler healthy() {
  return follow({send(kGreeting), serve()});
}

std::unique_ptr<FakeServer> startServer(std::vector<Handler> handlers) {
  platform::Result<std::unique_ptr<FakeServer>> server = FakeServer::start(std::move(handlers));
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

std::unique_ptr<Player> newPlayer(const std::string& addr, const std::string& password = "") {
  platform::Result<std::unique_ptr<Player>> player = Player::New(addr, password);
  EXPECT_TRUE(player) << player.error().message();
  return player ? std::move(*player) : nullptr;
}

platform::sync::Chan<EventPtr> eventsOf(Player& player) {
  platform::Result<platform::sync::Chan<EventPtr>> events = player.Events();
  EXPECT_TRUE(events);
  return *events;
}

// The kind of the next event, "none" when there is none in time.
std::string nextKind(const platform::sync::Chan<EventPtr>& events) {
  EventPtr event = nextEvent(events, kPatience);
  return event ? kindOf(*event) : "none";
}

// Destroys the player on another thread and says whether that ended within `limit`. (Not
// std::async: the 32-bit ARM build's C++ library has no std::future.)
bool destroyedWithin(std::unique_ptr<Player> player, std::chrono::milliseconds limit) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread destroyer([&] {
    player.reset();
    const std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  const bool inTime = changed.wait_for(lock, limit, [&] { return done; });
  lock.unlock();
  destroyer.join();
  return inTime;
}

TEST(PlayerTest, NewResolvesTheAddressAndChecksThePassword) {
  const platform::Result<std::unique_ptr<Player>> player = Player::New("127.0.0.1", "secret");
  ASSERT_TRUE(player) << player.error().message();
  EXPECT_EQ((*player)->addr(), "127.0.0.1:6600");
  EXPECT_EQ((*player)->Name(), "");
  EXPECT_EQ((*player)->Type(), "mpd");
  EXPECT_EQ((*player)->Status(), nullptr);

  EXPECT_EQ(Player::New("::1", "").error().message(), "address ::1: too many colons in address");
  EXPECT_FALSE(Player::New("127.0.0.1", "two\nlines"));
}

TEST(PlayerTest, CheckRefusesWhatNewRefusesShortOfALookup) {
  const struct {
    std::string host;
    std::string password;
    bool refused;
  } cases[] = {
      {"::1", "", true},
      {":66000", "", true},
      {"127.0.0.1", "two\nlines", true},
      {"127.0.0.1", "secret", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const platform::Status checked = Player::Check(c.host, c.password);
    const auto made = Player::New(c.host, c.password);
    EXPECT_EQ(!checked, c.refused);
    EXPECT_EQ(!made, c.refused);
    if (!checked && !made) {
      EXPECT_EQ(checked.error().message(), made.error().message());
    }
  }
  // A name is not looked up: whether it resolves is the daemon's to find at its start.
  EXPECT_TRUE(Player::Check("nosuchhost.invalid", ""));
}

TEST(PlayerTest, ReportsDisconnectedConnectedThenAStatusAtEveryPoll) {
  const LogCapture log;
  const auto server = startServer({healthy()});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);

  EventPtr event = nextEvent(events, kPatience);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Player(), player.get());
  EXPECT_TRUE(event->String().starts_with("disconnected player= time=")) << event->String();
  EXPECT_EQ(nextKind(events), "connected");
  for (int poll = 0; poll < 2; ++poll) {
    event = nextEvent(events, kPatience);
    ASSERT_NE(event, nullptr);
    const auto* status = dynamic_cast<const StatusEvent*>(event.get());
    ASSERT_NE(status, nullptr) << event->String();
    EXPECT_TRUE(status->String().starts_with("status player= time="));
    EXPECT_TRUE(status->String().ends_with(std::string(" status=") + kPrintedStatus))
        << status->String();
    EXPECT_EQ(status->Status->Player, player.get());
    EXPECT_EQ(status->Status->Track->Path, "music/a.flac");
  }
  ASSERT_NE(player->Status(), nullptr);
  EXPECT_EQ(player->Status()->String(), kPrintedStatus);

  EXPECT_EQ(log.matching({"level=info", "msg=\"starting client\"", "protocol=mpd"}).size(), 1U);
  EXPECT_EQ(log.matching({"level=info", "msg=\"connected to Music Player Daemon\"", "loop=main",
                          "protocol=mpd", "version=0.23.5"})
                .size(),
            1U)
      << log.text();
  EXPECT_EQ(log.matching({"level=debug", "msg=status",
                          "status=\"map[audio:44100:16:2 "
                          "bitrate:320 elapsed:12.345 random:0 repeat:1 state:play volume:80]\""})
                .size(),
            2U)
      << log.text();
  const std::vector<std::string> polls = server->received(0);
  ASSERT_GE(polls.size(), 4U);
  EXPECT_EQ(std::vector<std::string>(polls.begin(), polls.begin() + 4),
            (std::vector<std::string>{"status", "currentsong", "status", "currentsong"}));
  EXPECT_TRUE(server->mismatches().empty());
}

TEST(PlayerTest, AFailedPollDisconnectsAndReconnectsAtOnce) {
  struct Case {
    std::string name;
    Step answer;  // to the first "status"
    std::string error;
  };
  const Case cases[] = {
      {"hang-up", hangUp(), "error=EOF"},
      // Distinct keys without end: the answer is given up at its bound, not kept in memory.
      {"answer without end", stream(distinctKey), "error=\"mpd: response longer than 4096 lines\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogCapture log;
    const auto server = startServer({follow({send(kGreeting), expect("status"), c.answer}),
                                     follow({send(kGreeting), serve()}), healthy()});
    auto player = newPlayer(server->addr());
    const auto events = eventsOf(*player);

    EXPECT_EQ(nextKind(events), "disconnected");
    EXPECT_EQ(nextKind(events), "connected");
    EXPECT_EQ(nextKind(events), "disconnected");
    EXPECT_EQ(nextKind(events), "connected");
    EXPECT_EQ(nextKind(events), "status");

    EXPECT_EQ(log.matching({"level=warning", "msg=\"command response read failed\"", c.error,
                            "command=status", "loop=main"})
                  .size(),
              1U)
        << log.text();
    EXPECT_EQ(log.matching({"level=error", "msg=\"error retrieving status\"", c.error, "loop=main",
                            "protocol=mpd"})
                  .size(),
              1U)
        << log.text();
    EXPECT_EQ(log.matching({"level=error", "msg=\"main loop terminating\"", c.error}).size(), 1U);
    EXPECT_TRUE(
        log.waitFor({"level=error", "msg=\"idle loop terminating\"", "loop=idle"}, 1, kPatience));
    // Straight back: no failed attempt and no pause between the two connections.
    EXPECT_TRUE(log.matching({"connection failed; retrying"}).empty());
  }
}

TEST(PlayerTest, HaltEndsTheMainLoopAndTheThreadReconnects) {
  const LogCapture log;
  const auto server = startServer({healthy()});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);
  ASSERT_EQ(nextKind(events), "disconnected");
  ASSERT_EQ(nextKind(events), "connected");
  ASSERT_EQ(nextKind(events), "status");

  EXPECT_TRUE(player->Halt());
  const auto isKind = [](const std::string& kind) {
    return [kind](const Event& e) { return kindOf(e) == kind; };
  };
  EXPECT_TRUE(eventWhere(events, isKind("disconnected"), kPatience));
  EXPECT_EQ(nextKind(events), "connected");
  EXPECT_EQ(log.matching({"level=info", "msg=\"main loop terminating\"", "loop=main"}).size(), 1U);
  EXPECT_GE(server->accepted(), 4U);
}

TEST(PlayerTest, HaltReturnsTheErrorOfTheLastMainLoopOnce) {
  const auto server = startServer({follow({send(kGreeting), expect("status"), hangUp()}),
                                   follow({send(kGreeting), serve()}), follow({hangUp()})});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);
  // While nothing runs, a halt finds nothing to stop and nothing pending.
  EXPECT_TRUE(player->Halt());
  ASSERT_EQ(nextKind(events), "disconnected");
  ASSERT_EQ(nextKind(events), "connected");
  ASSERT_EQ(nextKind(events), "disconnected");

  const platform::Status halted = player->Halt();
  ASSERT_FALSE(halted);
  EXPECT_EQ(halted.error().message(), "EOF");
  EXPECT_TRUE(player->Halt());
}

TEST(PlayerTest, AnUnreachableServerGivesOneDisconnectedThenRetriesEverySecond) {
  const LogCapture log;
  const platform::net::testing::RefusingPort nobody;
  const std::string addr = nobody.addr();
  auto player = newPlayer(addr);
  const auto events = eventsOf(*player);

  EXPECT_EQ(nextKind(events), "disconnected");
  ASSERT_TRUE(log.waitFor({"level=warning", "msg=\"connection failed; retrying\"",
                           "error=\"dial tcp " + addr + ": connection refused\"", "protocol=mpd"},
                          3, kPatience))
      << log.text();
  // Three attempts lie at least two pauses apart.
  const std::vector<std::string> attempts = log.matching({"connecting to Music Player Daemon"});
  EXPECT_GE(attempts.size(), 3U);
  EXPECT_FALSE(events.tryTake());
  EXPECT_EQ(player->Play().error().message(), "mpd: not connected");
}

TEST(PlayerTest, CommandsRunOnTheMainConnection) {
  const auto server = startServer(
      {follow({send(kGreeting),
               serve({{"play", {"OK"}}, {"pause 1", {"OK"}}, {"seekcur 12.500", {"OK"}}})}),
       healthy()});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);
  ASSERT_EQ(nextKind(events), "disconnected");
  ASSERT_EQ(nextKind(events), "connected");

  // Events go on being taken meanwhile, so that the polls never wait for this thread.
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    while (!stop) (void)nextEvent(events, 50ms);
  });
  EXPECT_TRUE(player->Play());
  EXPECT_TRUE(player->Pause());
  EXPECT_TRUE(player->Seek(12500ms));
  EXPECT_EQ(player->Seek(-1s).error().message(), "mpd: seek position is negative");
  // Not in the script: the server refuses it, and the failed command ends the connection.
  const platform::Status refused = player->Next();
  stop = true;
  taker.join();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "mpd: ACK [5@0] {} unknown command \"next\"");

  std::vector<std::string> commands;
  for (const std::string& line : server->received(0)) {
    if (line != "status" && line != "currentsong") commands.push_back(line);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"play", "pause 1", "seekcur 12.500", "next"}));
}

// A server that wants a password the configuration lacks refuses every poll, and the player
// reconnects every second: one line says what is wrong and what to change, again only after a
// poll has succeeded in between.
TEST(PlayerTest, APollRefusedForLackOfPermissionIsExplainedOnce) {
  const LogCapture log;
  const char kRefusal[] = "ACK [4@0] {status} you don't have permission for \"status\"";
  const Handler refusing =
      follow({send(kGreeting),
              answerAll({{"status", {kRefusal}},
                         {"idle", {"ACK [4@0] {idle} you don't have permission for \"idle\""}}})});
  // Connections 0 to 3: two refused cycles; 4 and 5: one that polls once, then ends; then
  // refused for ever.
  const auto server =
      startServer({refusing, refusing, refusing, refusing,
                   follow({send(kGreeting), expect("status"), send("state: stop"), send("OK"),
                           expect("currentsong"), send("OK"), expect("status"), hangUp()}),
                   healthy(), refusing});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);
  int connections = 0;
  int statuses = 0;
  while (connections < 5) {
    const EventPtr event = nextEvent(events, kPatience);
    ASSERT_NE(event, nullptr) << log.text();
    if (kindOf(*event) == "connected") ++connections;
    if (kindOf(*event) == "status") ++statuses;
  }
  ASSERT_EQ(nextKind(events), "disconnected");
  EXPECT_EQ(statuses, 1);

  const std::vector<std::string> explained =
      log.matching({"level=error", "msg=\"no permission to read the player's status\""});
  ASSERT_EQ(explained.size(), 2U) << log.text();
  EXPECT_NE(explained[0].find("fix=\"set password in the player block of the configuration\""),
            std::string::npos)
      << explained[0];
  EXPECT_NE(explained[0].find("error=\"mpd: ACK [4@0] {status}"), std::string::npos)
      << explained[0];
  // The lines the protocol prescribes stay as they are, once per connection.
  EXPECT_EQ(log.matching({"msg=\"error retrieving status\"", "ACK [4@0]"}).size(), 4U);
}

TEST(PlayerTest, AHostThatDoesNotResolveIsExplainedInAStaticBuild) {
  const platform::Error lookup = platform::Error::with(
      "lookup musicbox.local: no such host", platform::net::LookupFailure{"musicbox.local"});
  const platform::Error wrapped = platform::Error::wrap("dial tcp", lookup);
  const platform::Error port = platform::Error::with("lookup tcp/mpd: unknown port",
                                                     platform::net::LookupFailure{"tcp/mpd"});
  const platform::Error refused("dial tcp 127.0.0.1:6600: connection refused");
#ifdef OSTREL_STATIC_LIBC
  const std::string hint =
      " (this build resolves names from /etc/hosts and DNS only; give the player's address or "
      "add the name to /etc/hosts)";
#else
  const std::string hint;
#endif
  EXPECT_EQ(withLookupHint(lookup).message(), lookup.message() + hint);
  EXPECT_EQ(withLookupHint(wrapped).message(), wrapped.message() + hint);
  EXPECT_EQ(withLookupHint(port).message(), port.message());
  EXPECT_EQ(withLookupHint(refused).message(), refused.message());
}

// Destruction must end the threads wherever they wait, at once: the program's interrupt waits
// for it, and a service manager kills a program that does not stop in time.
TEST(PlayerLifetimeTest, DestroyingEndsTheThreadsWhereverTheyWait) {
  const auto server = startServer(
      {follow({send(kGreeting), serve({{"status", {}}})}), follow({send(kGreeting), serve()})});
  // Greets nobody; greets and takes the password without answering it.
  const auto silent = startServer({follow({})});
  const auto mute = startServer({follow({send(kGreeting), expect("password secret")})});
  platform::Result<platform::net::testing::UnansweredPort> unanswered =
      platform::net::testing::UnansweredPort::open();
  ASSERT_TRUE(unanswered) << unanswered.error().message();
  const platform::net::testing::RefusingPort nobody;
  const std::string refusing = nobody.addr();

  struct Case {
    std::string name;
    std::string addr;
    std::string password;
    int eventsToTake;  // then nobody takes events any more
    std::function<bool(const LogCapture&)> reached;
  };
  const auto logged = [](std::string_view msg) {
    return [msg](const LogCapture& log) { return !log.matching({msg}).empty(); };
  };
  const Case cases[] = {
      // Blocked in the put of the first event: nobody ever takes one.
      {"first event", refusing, "", 0, [](const LogCapture&) { return true; }},
      // In the pause between attempts.
      {"retry pause", refusing, "", 1, logged("connection failed; retrying")},
      // Dialling an address that never answers.
      {"dial", unanswered->addr(), "", 1, logged("connecting to Music Player Daemon")},
      // Waiting for a greeting, then for the answer to the password.
      {"greeting", silent->addr(), "", 1,
       [&](const LogCapture&) { return silent->accepted() >= 1; }},
      {"password", mute->addr(), "secret", 1,
       [&](const LogCapture&) { return !mute->received(0).empty(); }},
      // Connected: the main loop reads an answer that never comes (within the response
      // timeout), the idle loop waits for change notices without any limit.
      {"blocked reads", server->addr(), "", 2,
       [&](const LogCapture&) { return !server->received(0).empty(); }},
  };
  for (const Case& c : cases) {
    const LogCapture log;
    auto player = newPlayer(c.addr, c.password);
    const auto events = eventsOf(*player);
    for (int i = 0; i < c.eventsToTake; ++i)
      ASSERT_NE(nextEvent(events, kPatience), nullptr) << c.name;
    ASSERT_TRUE(waitUntil([&] { return c.reached(log); }, kPatience)) << c.name << "\n"
                                                                      << log.text();
    // Well below the five seconds each step of a connection may take.
    EXPECT_TRUE(destroyedWithin(std::move(player), 3s)) << c.name;
  }
}

TEST(PlayerLifetimeTest, DestroyingWhileAStatusWaitsForItsTaker) {
  const auto server = startServer({healthy()});
  auto player = newPlayer(server->addr());
  const auto events = eventsOf(*player);
  ASSERT_EQ(nextKind(events), "disconnected");
  ASSERT_EQ(nextKind(events), "connected");
  // The first poll's event now waits for a taker that never comes.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (server->received(0).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(destroyedWithin(std::move(player), kPatience));
}

// The process may also end without destroying the player, for instance through exit() after a
// fatal error, while its threads wait in a put or a read.
TEST(PlayerExitDeathTest, ExitingWhileThreadsWaitIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto server = startServer({healthy()});
  const std::string addr = server->addr();
  EXPECT_EXIT(
      {
        auto player = Player::New(addr, "");
        auto events = (*player)->Events();
        (void)nextEvent(*events, kPatience);
        (void)nextEvent(*events, kPatience);
        std::this_thread::sleep_for(1500ms);  // a status now waits for its taker
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        // Owned by a static, as a program-wide controller would be: destroyed during exit,
        // before the server it follows (made first, so destroyed last).
        static const auto ownServer = startServer({healthy()});
        static const auto owner = std::move(*Player::New(ownServer->addr(), ""));
        auto events = owner->Events();
        (void)nextEvent(*events, kPatience);
        (void)nextEvent(*events, kPatience);
        std::this_thread::sleep_for(1500ms);  // a status now waits for its taker
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrel::player::mpd
