#include "platform/net/canceller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/net/dial.h"
#include "platform/net/listener.h"
#include "platform/net/unanswered_port_for_test.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

// Far beyond any test's run: a wait that ends did not end by its time limit.
constexpr auto kNeverInTime = 600s;
// Long enough for anything that should happen, even in a sanitizer build on a loaded machine.
constexpr auto kGenerous = 30s;

Canceller armed() {
  Result<Canceller> made = Canceller::make();
  EXPECT_TRUE(made) << made.error().message();
  return made ? *made : Canceller();
}

// Whether `error` is the canceller's, and not, say, a time limit's.
void expectCanceled(const Result<LineConn>& got, const std::string& what) {
  ASSERT_FALSE(got) << what;
  EXPECT_TRUE(is(got.error(), canceledError())) << what << ": " << got.error().message();
}

TEST(CancellerTest, EndsADialThatNobodyAnswersWhetherCancelledBeforeOrDuring) {
  Result<testing::UnansweredPort> port = testing::UnansweredPort::open();
  ASSERT_TRUE(port) << port.error().message();

  const Canceller before = armed();
  before.cancel();
  const Result<LineConn> early = dialTcp(port->addr(), kNeverInTime, before);
  expectCanceled(early, "cancelled before");
  EXPECT_EQ(early.error().message(), "dial tcp " + port->addr() + ": operation was canceled");

  // (Threads rather than std::async: the 32-bit ARM build's C++ library has no std::future.)
  const Canceller during = armed();
  std::optional<Result<LineConn>> dialled;
  std::thread dialling([&] { dialled = dialTcp(port->addr(), kNeverInTime, during); });
  during.cancel();
  during.cancel();  // again: no effect
  dialling.join();
  expectCanceled(*dialled, "cancelled during");
}

TEST(CancellerTest, EndsTheWritesAndReadsOfTheConnectionItMade) {
  Result<Listener> listener = Listener::listen("127.0.0.1:0", 4);
  ASSERT_TRUE(listener) << listener.error().message();
  const Canceller stop = armed();
  Result<LineConn> client = dialTcp(listener->addr(), 10s, stop);
  ASSERT_TRUE(client) << client.error().message();
  Result<LineConn> server = listener->accept();  // silent, and never reads
  ASSERT_TRUE(server) << server.error().message();
  client->setTimeout(kNeverInTime);

  // Lines until the socket's buffers are full and a write waits.
  std::optional<Error> written;
  std::thread writing([&written, conn = *client]() mutable {
    const std::string line(64 * 1024, 'x');
    for (;;) {
      Result<std::uint64_t> sent = conn.writeLine(line);
      if (!sent) {
        written = sent.error();
        return;
      }
    }
  });
  stop.cancel();
  writing.join();
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(is(*written, canceledError())) << written->message();
  // A later wait ends at once too.
  const Result<std::string> line = client->readLine();
  ASSERT_FALSE(line);
  EXPECT_TRUE(is(line.error(), canceledError())) << line.error().message();
  EXPECT_TRUE(stop.cancelled());
}

// A peer that keeps sending never lets a read wait, yet the stop must end it all the same: a
// halted player would otherwise go on reading for as long as the server talks.
TEST(CancellerTest, EndsReadsThatThePeerKeepsFeeding) {
  Result<Listener> listener = Listener::listen("127.0.0.1:0", 4);
  ASSERT_TRUE(listener) << listener.error().message();
  const auto connect = [&](const Canceller& stop) {
    Result<LineConn> client = dialTcp(listener->addr(), 10s, stop);
    EXPECT_TRUE(client) << client.error().message();
    Result<LineConn> server = listener->accept();
    EXPECT_TRUE(server) << server.error().message();
    return std::make_pair(std::move(client), std::move(server));
  };

  // Lines already received when the stop fires are not handed out.
  {
    const Canceller stop = armed();
    auto [client, server] = connect(stop);
    ASSERT_TRUE(client && server);
    for (const char* line : {"one", "two", "three"}) ASSERT_TRUE(server->writeLine(line));
    EXPECT_EQ(client->readLine().value_or("?"), "one");
    stop.cancel();
    for (int i = 0; i < 2; ++i) {
      const Result<std::string> line = client->readLine();
      ASSERT_FALSE(line);
      EXPECT_TRUE(is(line.error(), canceledError())) << line.error().message();
    }
  }

  // A reader taking long lines as fast as the peer writes them, stopped from another thread.
  // The peer gives up after a while of its own, so that a read the stop misses ends in EOF.
  const Canceller stop = armed();
  auto [client, server] = connect(stop);
  ASSERT_TRUE(client && server);
  std::atomic<std::size_t> read{0};
  std::atomic<bool> done{false};
  std::optional<Error> ended;
  std::thread reader([&, conn = *client]() mutable {
    for (;;) {
      Result<std::string> line = conn.readLine();
      if (!line) {
        ended = line.error();
        done = true;
        return;
      }
      ++read;
    }
  });
  std::thread writer([conn = *server]() mutable {
    const std::string line(32 * 1024, 'x');
    const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
    while (std::chrono::steady_clock::now() < giveUp && conn.writeLine(line)) {
    }
    conn.close();
  });
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (read < 100 && !done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  stop.cancel();
  reader.join();
  // The reader's end is shut down; closing it and the peer ends the writer at once.
  client->close();
  server->close();
  writer.join();
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(is(*ended, canceledError())) << ended->message();
}

TEST(CancellerTest, OneMadeByTheDefaultConstructorNeverFires) {
  const Canceller never;
  never.cancel();
  EXPECT_FALSE(never.cancelled());
  EXPECT_EQ(never.fd(), -1);
}

}  // namespace
}  // namespace platform::net
