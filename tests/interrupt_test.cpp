// ostrel-sim interrupted while its player waits in each step of following a server that does
// not answer, or reads from one that never stops talking: the program must end with its
// orderly teardown at once, not after the step's own time limit of five seconds (a service
// manager stops a daemon that takes longer, before it has switched its panels off).
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/player/mpd/testing/fake_server.h"
#include "platform/net/refusing_port_for_test.h"
#include "platform/net/unanswered_port_for_test.h"
#include "program_runner.h"

namespace ostrel::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace fake = player::mpd::testing;

// Generous: sanitizer builds on a loaded machine are slow.
constexpr auto kDeadline = 30s;
// Each step of a connection may take five seconds before it fails on its own; an exit this
// soon after the interrupt was not waiting for that.
constexpr auto kPromptExit = 2500ms;

constexpr char kGreeting[] = "OK MPD 0.23.5";

// The example configuration, its player pointed at `addr`, with `password` when not empty.
std::string configuration(const std::string& addr, const std::string& password) {
  std::ifstream in(fs::path(OSTREL_EXAMPLES_DIR) / "ostrel.conf");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace(R"(host = "localhost:6600")", "host = \"" + addr + "\"");
  if (!password.empty()) replace(R"(# password = "secret")", "password = \"" + password + "\"");
  return text;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-interrupt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "board");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::unique_ptr<RunningProgram> start(const std::string& addr, const std::string& password) {
    std::ofstream(root_ / "ostrel.conf") << configuration(addr, password);
    ProgramLaunch launch;
    launch.binary = OSTREL_SIM_BINARY;
    // At debug, so that the teardown shows in the log.
    launch.argv = {"ostrel-sim", "-debug", "-config", (root_ / "ostrel.conf").string()};
    launch.env = {"TZ=UTC0", "HOME=" + root_.string(),
                  "OSTREL_SIM_DIR=" + (root_ / "board").string()};
    passTestEnvironment(launch.env);
    launch.workingDir = root_.string();
    return RunningProgram::start(launch);
  }

  fs::path root_;
};

std::unique_ptr<fake::FakeServer> startServer(std::vector<fake::Handler> handlers) {
  platform::Result<std::unique_ptr<fake::FakeServer>> server =
      fake::FakeServer::start(std::move(handlers));
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

bool received(const fake::FakeServer& server, std::size_t conn, const std::string& line) {
  for (const std::string& got : server.received(conn)) {
    if (got.starts_with(line)) return true;
  }
  return false;
}

TEST_F(InterruptTest, EndsAtOnceInEveryStepOfFollowingAPlayer) {
  platform::Result<platform::net::testing::UnansweredPort> unanswered =
      platform::net::testing::UnansweredPort::open();
  ASSERT_TRUE(unanswered) << unanswered.error().message();
  // Nothing listens here: every attempt is refused, and a pause follows it.
  const platform::net::testing::RefusingPort nobody;
  const std::string refusing = nobody.addr();
  const auto silent = startServer({fake::follow({})});
  const auto noPasswordAnswer =
      startServer({fake::follow({fake::send(kGreeting), fake::expect("password secret")})});
  // Greets on both connections; the main one never answers its first status poll.
  const auto noStatus = startServer({fake::follow({fake::send(kGreeting)})});
  // Answers "status" with distinct keys without end, at every connection.
  const auto endlessStatus = startServer({fake::follow(
      {fake::send(kGreeting), fake::answerAll({{"idle", {}}}, "status", fake::distinctKey)})});
  // Answers the polls, and "idle" with change notices without end.
  const auto endlessIdle = startServer(
      {fake::follow({fake::send(kGreeting),
                     fake::answerAll({{"status", {"state: stop", "OK"}}, {"currentsong", {"OK"}}},
                                     "idle", [](std::size_t) { return "changed: player"; })})});
  ASSERT_TRUE(silent && noPasswordAnswer && noStatus && endlessStatus && endlessIdle);

  struct Case {
    std::string step;
    std::string addr;
    std::string password;
    // The program waits in the step.
    std::function<bool(const RunningProgram&)> reached;
  };
  const auto logged = [](const std::string& text) {
    return [text](const RunningProgram& p) { return p.waitForText(text, kDeadline); };
  };
  // The server has received `line` on connection `conn`.
  const auto sent = [](const fake::FakeServer& server, std::size_t conn, const std::string& line) {
    return [&server, conn, line](const RunningProgram&) {
      return waitUntil([&] { return received(server, conn, line); }, kDeadline);
    };
  };
  const Case cases[] = {
      {"dial", unanswered->addr(), "", logged("connecting to Music Player Daemon")},
      {"greeting", silent->addr(), "",
       [&](const RunningProgram&) { return silent->waitAccepted(1, kDeadline); }},
      {"password", noPasswordAnswer->addr(), "secret", sent(*noPasswordAnswer, 0, "password")},
      {"response", noStatus->addr(), "", sent(*noStatus, 0, "status")},
      {"retry pause", refusing, "", logged("connection failed; retrying")},
      // While the server talks on: reads that never have to wait.
      {"streamed status", endlessStatus->addr(), "", sent(*endlessStatus, 0, "status")},
      {"streamed idle", endlessIdle->addr(), "", sent(*endlessIdle, 1, "idle")},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<RunningProgram> program = start(c.addr, c.password);
    ASSERT_NE(program, nullptr) << c.step;
    ASSERT_TRUE(program->waitForText("Ostrel controller running", kDeadline)) << c.step << "\n"
                                                                              << program->output();
    ASSERT_TRUE(c.reached(*program)) << c.step << "\n" << program->output();

    program->signal(SIGINT);
    EXPECT_EQ(program->waitForExit(kPromptExit), 0) << c.step << "\n" << program->output();
    const std::string log = program->output();
    EXPECT_NE(log.find("msg=\"terminating by signal\""), std::string::npos) << c.step;
    EXPECT_NE(log.find("msg=\"halt right screen\""), std::string::npos) << c.step << "\n" << log;
    EXPECT_EQ(log.find("i/o timeout"), std::string::npos) << c.step << "\n" << log;
  }
}

}  // namespace
}  // namespace ostrel::tests
