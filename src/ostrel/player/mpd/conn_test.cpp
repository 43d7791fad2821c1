#include "ostrel/player/mpd/conn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel/player/mpd/conn_command.h"
#include "ostrel/player/mpd/testing/fake_server.h"
#include "platform/log/log.h"
#include "platform/log/log_capture_for_test.h"
#include "platform/net/canceller.h"
#include "platform/net/refusing_port_for_test.h"

namespace ostrel::player::mpd {
namespace {

using namespace std::chrono_literals;
using namespace ::ostrel::player::mpd::testing;  // the fake server and its steps

// Limits for servers that answer: generous, since a sanitizer build may take a while to
// move a megabyte.
constexpr ConnLimits kTestLimits{.dial = 10s, .greeting = 10s, .response = 10s};
// Limits for servers that stay silent, so that those tests end quickly.
constexpr ConnLimits kShortLimits{.dial = 10s, .greeting = 200ms, .response = 200ms};
// Limits for answers that go on and on: each line may take long, the whole answer not.
constexpr ConnLimits kShortWhole{
    .dial = 10s, .greeting = 10s, .response = 10s, .wholeResponse = 300ms};
constexpr const char* kTimeout = "i/o timeout";
constexpr auto kPatience = 5s;

constexpr const char* kGreeting = "OK MPD 0.23.5";
constexpr const char* kTooLong = "line longer than 1048576 bytes";
// A line twice as long as a connection takes, which the server has no reason to end early.
constexpr std::size_t kEndless = 2 * platform::net::LineConn::kMaxLine;

// A fake server whose every connection follows `script`.
std::unique_ptr<FakeServer> startServer(const Script& script) {
  platform::Result<std::unique_ptr<FakeServer>> server = FakeServer::start({follow(script)});
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

struct OpenCase {
  std::string name;
  Script script;
  std::string password;
  std::string error;              // empty for success
  bool errorIsSuffix = false;     // the message starts with the connection's addresses
  std::vector<std::string> sent;  // what the server received, on success
};

TEST(NewConn, GreetsAuthenticatesOrFailsAndCloses) {
  const OpenCase cases[] = {
      {"greeting without password", {send(kGreeting)}, "", "", false, {}},
      {"password accepted",
       {send(kGreeting), expect("password secret"), send("OK")},
       "secret",
       "",
       false,
       {"password secret"}},
      {"password quoted",
       {send(kGreeting), expect(R"(password "my \"pass\\word")"), send("OK")},
       R"(my "pass\word)",
       "",
       false,
       {R"(password "my \"pass\\word")"}},
      {"two-part version",
       {send("OK MPD 0.24")},
       "",
       R"(mpd: unexpected server version "0.24": mpd: unexpected version "0.24")",
       false,
       {}},
      {"version not a number",
       {send("OK MPD 0.x.5")},
       "",
       R"(mpd: unexpected server version "0.x.5": strconv.Atoi: parsing "x": invalid syntax)",
       false,
       {}},
      {"bare OK", {send("OK")}, "", R"(mpd: unexpected server greeting "OK")", false, {}},
      {"prefix without space",
       {send("OK MPD")},
       "",
       R"(mpd: unexpected server greeting "OK MPD")",
       false,
       {}},
      {"ACK instead of greeting",
       {send("ACK [5@0] {} too many clients")},
       "",
       R"(mpd: unexpected server greeting "ACK [5@0] {} too many clients")",
       false,
       {}},
      {"hang-up before greeting", {hangUp()}, "", "EOF", false, {}},
      {"endless greeting", {sendLongLine(kEndless)}, "", kTooLong, true, {}},
      {"silent server", {}, "", kTimeout, true, {}},
      {"password refused",
       {send(kGreeting), expect("password wrong"), send("ACK [3@0] {password} incorrect password")},
       "wrong",
       R"(mpd: unexpected response to password: "ACK [3@0] {password} incorrect password")",
       false,
       {}},
      {"odd password answer",
       {send(kGreeting), expect("password secret"), send("OK MPD 0.23.5")},
       "secret",
       R"(mpd: unexpected response to password: "OK MPD 0.23.5")",
       false,
       {}},
      {"hang-up instead of password answer",
       {send(kGreeting), expect("password secret"), hangUp()},
       "secret",
       "EOF",
       false,
       {}},
      {"silence instead of password answer",
       {send(kGreeting), expect("password secret")},
       "secret",
       kTimeout,
       true,
       {}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<FakeServer> server = startServer(c.script);
    ASSERT_NE(server, nullptr);
    const ConnLimits& limits = c.error == kTimeout ? kShortLimits : kTestLimits;
    platform::Result<OpenConn> got = newConn(server->addr(), c.password, "main", "", limits);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->version, (Version{0, 23, 5}));
      EXPECT_EQ(got->conn.name, "main");
      got->conn.close();
    } else {
      ASSERT_FALSE(got);
      if (c.errorIsSuffix) {
        EXPECT_TRUE(got.error().message().ends_with(": " + c.error)) << got.error().message();
      } else {
        EXPECT_EQ(got.error().message(), c.error);
      }
    }
    // Whether it succeeded (closed above) or failed (closed by newConn), the server sees the
    // connection end, and saw nothing the script did not expect.
    EXPECT_TRUE(server->waitEnded(0, kPatience));
    EXPECT_EQ(server->mismatches(), std::vector<std::string>{});
    if (c.error.empty()) {
      EXPECT_EQ(server->received(0), c.sent);
    }
  }
}

TEST(NewConn, AVersionErrorKeepsItsCause) {
  const std::unique_ptr<FakeServer> server = startServer({send("OK MPD 0.24")});
  ASSERT_NE(server, nullptr);
  const platform::Result<OpenConn> got = newConn(server->addr(), "", "idle", "", kTestLimits);
  ASSERT_FALSE(got);
  ASSERT_NE(got.error().cause(), nullptr);
  EXPECT_EQ(got.error().cause()->message(), R"(mpd: unexpected version "0.24")");
}

TEST(NewConn, ReportsARefusedDial) {
  const platform::net::testing::RefusingPort nobody;
  const std::string addr = nobody.addr();
  const platform::Result<OpenConn> got = newConn(addr, "", "main", "", kTestLimits);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "dial tcp " + addr + ": connection refused");
}

TEST(NewConn, RefusesAPasswordWithALineBreakBeforeDialling) {
  // Nothing listens there: had newConn dialled, the error would be the refused dial.
  const platform::net::testing::RefusingPort nobody;
  const platform::Result<OpenConn> got =
      newConn(nobody.addr(), "secret\nkill", "main", "", kTestLimits);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "mpd: the password holds a line break or NUL character, which MPD cannot receive");
}

TEST(NewConn, TheIdleConnectionWaitsForAnswersWithoutLimit) {
  const std::unique_ptr<FakeServer> server =
      startServer({send(kGreeting), expect("idle"), send("changed: player"), send("OK")});
  ASSERT_NE(server, nullptr);
  ConnLimits limits = kTestLimits;
  limits.response = std::nullopt;
  platform::Result<OpenConn> got = newConn(server->addr(), "", "idle", "", limits);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(sendCommand(got->conn, "idle"));
}

// A connection to a fake server that answers one command per script after the greeting.
class CommandTest : public ::testing::Test {
 protected:
  void open(Script afterGreeting) {
    Script script = {send(kGreeting)};
    script.insert(script.end(), afterGreeting.begin(), afterGreeting.end());
    server_ = startServer(script);
    ASSERT_NE(server_, nullptr);
    platform::Result<OpenConn> got = newConn(server_->addr(), "", "main", "", kTestLimits);
    ASSERT_TRUE(got) << got.error().message();
    conn_.emplace(std::move(got->conn));
  }

  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->mismatches(), std::vector<std::string>{});
    }
  }

  std::unique_ptr<FakeServer> server_;
  std::optional<clientConn> conn_;
};

TEST_F(CommandTest, MapResponseKeepsPairsAndTheLaterValue) {
  open({expect("status"), send("file: music/a.flac"), send("Title: a: b"), send("Key:"),
        send(": value"), send("noseparator"), send("x: 1"), send("x: 2"), send("empty: "),
        send("OK")});
  const platform::Result<KeyValues> got = sendMapCommand(*conn_, "status");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got,
            (KeyValues{{"file", "music/a.flac"}, {"Title", "a: b"}, {"x", "2"}, {"empty", ""}}));
}

TEST_F(CommandTest, AnACKEndsTheResponseAtOnce) {
  // The server says nothing more after the ACK until the next command: a client waiting for
  // another line would time out, or take the next answer for this one.
  open({expect("play 99"), send("ACK [50@0] {play} No such song"), expect("currentsong"),
        send("file: a.flac"), send("OK"), expect("status"),
        send("ACK [4@0] {status} you don't have permission for \"status\"")});
  const platform::Status played = sendCommand(*conn_, "play 99");
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().message(), "mpd: ACK [50@0] {play} No such song");
  ASSERT_NE(played.error().as<ServerError>(), nullptr);

  const platform::Result<KeyValues> song = sendMapCommand(*conn_, "currentsong");
  ASSERT_TRUE(song) << song.error().message();
  EXPECT_EQ(*song, (KeyValues{{"file", "a.flac"}}));

  const platform::Result<KeyValues> status = sendMapCommand(*conn_, "status");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "mpd: ACK [4@0] {status} you don't have permission for \"status\"");
}

TEST_F(CommandTest, ContentOfAPlainCommandIsDropped) {
  open({expect("outputs"), send("outputid: 0"), send("outputname: null"), send("OK"),
        expect("ping"), send("OK")});
  EXPECT_TRUE(sendCommand(*conn_, "outputs"));
  EXPECT_TRUE(sendCommand(*conn_, "ping"));
}

struct BrokenCase {
  std::string name;
  Script script;
  std::string error;
  bool errorIsSuffix;
  ConnLimits limits;
};

TEST(CommandFailures, ReadFailuresAndAnswersPastTheirBoundsEndTheCommand) {
  const std::string half(kMaxResponseBytes / 2, 'x');
  const BrokenCase cases[] = {
      {"hang-up mid-response",
       {expect("status"), send("volume: 100"), hangUp()},
       "EOF",
       false,
       kTestLimits},
      {"silence", {expect("status"), send("volume: 100")}, kTimeout, true, kShortLimits},
      {"endless line", {expect("status"), sendLongLine(kEndless)}, kTooLong, true, kTestLimits},
      {"endless keys",
       {expect("status"), stream(distinctKey)},
       "mpd: response longer than 4096 lines",
       false,
       kTestLimits},
      {"too many bytes",
       {expect("status"), send("a: " + half), send("b: " + half), send("OK")},
       "mpd: response longer than 1048576 bytes",
       false,
       kTestLimits},
      // Each line well within its own limit, the answer as a whole not.
      {"lines without end, slowly",
       {expect("status"), stream(distinctKey, 50ms)},
       "mpd: response took longer than 300ms",
       false,
       kShortWhole},
      {"silence past the whole answer's time",
       {expect("status"), send("volume: 100")},
       "mpd: response took longer than 300ms",
       false,
       kShortWhole},
  };
  for (const BrokenCase& c : cases) {
    for (const bool map : {false, true}) {
      SCOPED_TRACE(c.name + (map ? " (map)" : ""));
      Script script = {send(kGreeting)};
      script.insert(script.end(), c.script.begin(), c.script.end());
      const std::unique_ptr<FakeServer> server = startServer(script);
      ASSERT_NE(server, nullptr);
      platform::Result<OpenConn> opened = newConn(server->addr(), "", "main", "", c.limits);
      ASSERT_TRUE(opened) << opened.error().message();
      const platform::Error err = map ? sendMapCommand(opened->conn, "status").error()
                                      : sendCommand(opened->conn, "status").error();
      if (c.errorIsSuffix) {
        EXPECT_TRUE(err.message().ends_with(": " + c.error)) << err.message();
      } else {
        EXPECT_EQ(err.message(), c.error);
      }
      // The connection is broken for good: nothing later is taken for an answer.
      EXPECT_FALSE(sendMapCommand(opened->conn, "status"));
    }
  }
}

// A server that sends a line every few seconds is slow, not gone: its answer is followed for as
// long as each line comes within its limit and the whole within its own.
TEST(CommandTiming, ASlowAnswerIsFollowedWhileEachLineComesInTime) {
  Script script = {send(kGreeting), expect("status")};
  for (int i = 0; i < 12; ++i) {
    script.push_back(delay(50ms));
    script.push_back(send("key" + std::to_string(i) + ": value"));
  }
  script.push_back(send("OK"));
  const std::unique_ptr<FakeServer> server = startServer(script);
  ASSERT_NE(server, nullptr);
  // The answer takes longer than one line may; each line comes ten times sooner than that.
  constexpr ConnLimits kLimits{.dial = 10s, .greeting = 10s, .response = 500ms};
  platform::Result<OpenConn> opened = newConn(server->addr(), "", "main", "", kLimits);
  ASSERT_TRUE(opened) << opened.error().message();
  const platform::Result<KeyValues> got = sendMapCommand(opened->conn, "status");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->size(), 12U);
  EXPECT_EQ(got->at("key11"), "value");
}

// The player's halt ends an answer that keeps coming at once, whatever its bounds would allow.
TEST(CommandTiming, TheConnectionsCancellerEndsAnAnswerThatKeepsComing) {
  std::atomic<std::size_t> sent{0};
  const Lines counted = [&sent](std::size_t i) {
    ++sent;
    return distinctKey(i);
  };
  // A line every 2 ms: the bound of lines lies seconds away.
  const std::unique_ptr<FakeServer> server =
      startServer({send(kGreeting), expect("status"), stream(counted, 2ms)});
  ASSERT_NE(server, nullptr);
  platform::Result<platform::net::Canceller> stop = platform::net::Canceller::make();
  ASSERT_TRUE(stop) << stop.error().message();
  platform::Result<OpenConn> opened = newConn(server->addr(), "", "main", "", kTestLimits, *stop);
  ASSERT_TRUE(opened) << opened.error().message();
  std::thread halting([&] {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (sent < 20 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    stop->cancel();
  });
  const platform::Result<KeyValues> got = sendMapCommand(opened->conn, "status");
  halting.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(is(got.error(), platform::net::canceledError())) << got.error().message();
}

TEST(CommandFailures, AWriteOnAClosedConnectionFails) {
  const std::unique_ptr<FakeServer> server = startServer({send(kGreeting)});
  ASSERT_NE(server, nullptr);
  platform::Result<OpenConn> opened = newConn(server->addr(), "", "main", "", kTestLimits);
  ASSERT_TRUE(opened) << opened.error().message();
  opened->conn.close();
  const platform::Status got = sendCommand(opened->conn, "status");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().ends_with(": use of closed network connection"));
  EXPECT_FALSE(sendMapCommand(opened->conn, "status"));
}

using platform::log::testing::LogCapture;

TEST(ConnLog, TellsEachStepAndNeverThePassword) {
  const std::unique_ptr<FakeServer> server =
      startServer({send(kGreeting), expect("password hush"), send("OK"), expect("status"),
                   send("state: play"), send("OK")});
  ASSERT_NE(server, nullptr);
  const LogCapture log;
  platform::Result<OpenConn> opened = newConn(server->addr(), "hush", "main", "box", kTestLimits);
  ASSERT_TRUE(opened) << opened.error().message();
  ASSERT_TRUE(sendMapCommand(opened->conn, "status"));

  const std::string conn = "addr=\"" + server->addr() + "\" conn=main player=box protocol=mpd";
  const std::string cmd = "command=status";
  const std::string loop = "loop=main protocol=mpd";
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "level=info msg=\"connecting to Music Player Daemon\" " + conn,
          "level=trace msg=\"reading server hello\" " + conn + " response=\"OK MPD 0.23.5\"",
          "level=debug msg=\"sending password\" " + conn,
          "level=trace msg=\"reading server password response\" " + conn + " response=OK",
          "level=trace msg=\"sending map command\" " + cmd + " " + loop,
          "level=trace msg=\"start map response\" " + cmd + " id=1 " + loop,
          "level=trace msg=\"command response\" " + cmd + " data=\"state: play\" id=1 " + loop,
          "level=trace msg=\"command response\" " + cmd + " data=OK id=1 " + loop,
          "level=trace msg=\"end map response\" " + cmd + " id=1 " + loop,
      }));
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("hush"), std::string::npos);
}

TEST(ConnLog, WarnsOfFailedWritesAndReads) {
  const std::unique_ptr<FakeServer> server =
      startServer({send(kGreeting), expect("ping"), hangUp()});
  ASSERT_NE(server, nullptr);
  platform::Result<OpenConn> opened = newConn(server->addr(), "", "main", "", kTestLimits);
  ASSERT_TRUE(opened) << opened.error().message();
  const LogCapture log;
  ASSERT_FALSE(sendCommand(opened->conn, "ping"));
  opened->conn.close();
  const platform::Result<KeyValues> failed = sendMapCommand(opened->conn, "status");
  ASSERT_FALSE(failed.has_value());

  const std::string loop = "loop=main protocol=mpd";
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "level=trace msg=\"sending command\" command=ping " + loop,
          "level=trace msg=\"start response\" command=ping id=0 " + loop,
          "level=warning msg=\"command response read failed\" command=ping error=EOF id=0 " + loop,
          "level=trace msg=\"end response\" command=ping id=0 " + loop,
          "level=trace msg=\"sending map command\" command=status " + loop,
          "level=warning msg=\"map command failed\" command=status error=\"" +
              failed.error().message() + "\" " + loop,
      }));
}

}  // namespace
}  // namespace ostrel::player::mpd
