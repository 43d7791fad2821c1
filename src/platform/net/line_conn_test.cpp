#include "platform/net/line_conn.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/dial.h"
#include "platform/net/errors.h"
#include "platform/net/listener.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

// A connected pair over loopback TCP: `client` dialled, `server` accepted.
class LineConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Listener> listening = Listener::listen("127.0.0.1:0", 4);
    ASSERT_TRUE(listening) << listening.error().message();
    listener_.emplace(std::move(*listening));
    Result<LineConn> dialled = dialTcp(listener_->addr(), 2s);
    ASSERT_TRUE(dialled) << dialled.error().message();
    client_.emplace(std::move(*dialled));
    Result<LineConn> accepted = listener_->accept();
    ASSERT_TRUE(accepted) << accepted.error().message();
    server_.emplace(std::move(*accepted));
  }

  // "read tcp 127.0.0.1:A->127.0.0.1:B: " for the client's end.
  std::string clientOp(std::string_view op) const {
    return std::string(op) + " tcp " + client_->localAddr() + "->" + client_->remoteAddr() + ": ";
  }

  std::optional<Listener> listener_;
  std::optional<LineConn> client_;
  std::optional<LineConn> server_;
};

TEST_F(LineConnTest, EndsAreNamedByTheirAddresses) {
  EXPECT_EQ(client_->remoteAddr(), listener_->addr());
  EXPECT_EQ(server_->remoteAddr(), client_->localAddr());
}

TEST_F(LineConnTest, LinesTravelBothWays) {
  ASSERT_TRUE(client_->writeLine("status"));
  ASSERT_TRUE(server_->writeLine("volume: 100"));
  ASSERT_TRUE(server_->writeLine("OK"));
  EXPECT_EQ(server_->readLine().value_or("?"), "status");
  EXPECT_EQ(client_->readLine().value_or("?"), "volume: 100");
  EXPECT_EQ(client_->readLine().value_or("?"), "OK");
}

TEST(LineConnWire, EachLineEndsWithCarriageReturnAndLineFeedAndIsNumbered) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineConn conn{io::UniqueFd(fds[0])};
  const io::UniqueFd peer(fds[1]);

  EXPECT_EQ(conn.writeLine("status").value_or(99), 0U);
  const Result<std::uint64_t> refused = conn.writeLine("status\nkill");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().ends_with(": line holds a line break"));
  EXPECT_EQ(conn.writeLine("currentsong").value_or(99), 1U);

  char buf[64];
  const ssize_t n = ::recv(peer.get(), buf, sizeof buf, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "status\r\ncurrentsong\r\n");
}

TEST_F(LineConnTest, PeerClosingGivesEOFForEveryLaterRead) {
  ASSERT_TRUE(server_->writeLine("last"));
  server_->close();
  EXPECT_EQ(client_->readLine().value_or("?"), "last");
  for (int i = 0; i < 2; ++i) {
    const Result<std::string> got = client_->readLine();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "EOF");
    EXPECT_TRUE(is(got.error(), eofError()));
  }
}

TEST_F(LineConnTest, ALineOverTheLimitBreaksTheConnection) {
  std::thread sender([server = *server_] mutable {
    (void)server.writeLine(std::string(LineConn::kMaxLine, 'x'));
    (void)server.writeLine(std::string(LineConn::kMaxLine + 1, 'y'));
    (void)server.writeLine("after");
  });
  EXPECT_EQ(client_->readLine().value_or("?").size(), LineConn::kMaxLine);
  const std::string tooLong = clientOp("read") + "line longer than 1048576 bytes";
  for (int i = 0; i < 2; ++i) {
    const Result<std::string> got = client_->readLine();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), tooLong);
  }
  sender.join();
}

TEST_F(LineConnTest, ASilentPeerTimesOutAndTheConnectionIsShutDown) {
  client_->setTimeout(50ms);
  const Result<std::string> got = client_->readLine();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), clientOp("read") + "i/o timeout");
  EXPECT_NE(got.error().as<Timeout>(), nullptr);
  // A late answer must not be taken for the answer to a later request.
  ASSERT_TRUE(server_->writeLine("late"));
  EXPECT_FALSE(client_->readLine());
  EXPECT_EQ(server_->readLine().error().message(), "EOF");
}

// A caller's end for a whole answer and the limit of each line: whichever comes first ends the
// wait (the other lies far beyond any test's run).
TEST(LineConnEnd, TheEarlierOfTheLineLimitAndTheCallersEndHolds) {
  struct Case {
    std::string name;
    std::optional<std::chrono::milliseconds> lineLimit;
    std::chrono::milliseconds callersEnd;
  };
  const Case cases[] = {
      {"caller's end, no line limit", std::nullopt, 50ms},
      {"caller's end first", 600s, 50ms},
      {"line limit first", 50ms, 600s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineConn conn{io::UniqueFd(fds[0])};
    const io::UniqueFd peer(fds[1]);
    conn.setTimeout(c.lineLimit);
    const Result<std::string> got = conn.readLine(Clock::now() + c.callersEnd);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message().ends_with(": i/o timeout")) << got.error().message();
    EXPECT_NE(got.error().as<Timeout>(), nullptr);
  }
}

TEST_F(LineConnTest, CloseFromAnotherThreadEndsABlockedRead) {
  std::atomic<bool> reading{false};
  Result<std::string> got = "unset";
  std::thread reader([&, conn = *client_] mutable {
    reading = true;
    got = conn.readLine();
  });
  while (!reading) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);  // most likely blocked in the read by now
  client_->close();
  reader.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(is(got.error(), closedError()));
  EXPECT_TRUE(got.error().message().ends_with(": use of closed network connection"));

  const Result<std::uint64_t> write = client_->writeLine("status");
  ASSERT_FALSE(write);
  EXPECT_TRUE(is(write.error(), closedError()));
  client_->close();  // again: no effect
}

TEST_F(LineConnTest, WritingToAClosedPeerFailsWithoutSignal) {
  server_->close();
  Result<std::uint64_t> got = 0U;
  // The first lines may still be taken by the kernel; the reset that answers them ends it.
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (got && std::chrono::steady_clock::now() < giveUp) {
    got = client_->writeLine("status");
    if (got) std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with(clientOp("write")));
}

TEST_F(LineConnTest, KeepAliveCanBeSet) {
  EXPECT_TRUE(client_->setKeepAlive({15s, 5s, 3}));
  client_->close();
  EXPECT_FALSE(client_->setKeepAlive({15s, 5s, 3}));
}

TEST(Listener, CloseFromAnotherThreadEndsABlockedAccept) {
  Result<Listener> listener = Listener::listen("127.0.0.1:0", 4);
  ASSERT_TRUE(listener) << listener.error().message();
  Result<LineConn> got = fail("unset");
  std::thread acceptor([&, l = *listener] { got = l.accept(); });
  std::this_thread::sleep_for(20ms);
  listener->close();
  acceptor.join();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "accept tcp " + listener->addr() + ": use of closed network connection");
}

TEST(Dial, RefusedConnectionNamesTheAddress) {
  std::string addr;
  {
    Result<Listener> listener = Listener::listen("127.0.0.1:0", 4);
    ASSERT_TRUE(listener) << listener.error().message();
    addr = listener->addr();
    listener->close();
  }
  const Result<LineConn> got = dialTcp(addr, 2s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "dial tcp " + addr + ": connection refused");
}

TEST(Dial, LookupFailureNamesTheHost) {
  const Result<LineConn> got = dialTcp("70000:6600", 2s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "dial tcp: lookup 70000: no such host");
}

TEST(Dial, AServerThatNeverAnswersTimesOut) {
  // A listener that accepts nothing: once its queue is full the kernel drops further
  // connection requests, and a dial waits for an answer that never comes.
  Result<Listener> listener = Listener::listen("127.0.0.1:0", 0);
  ASSERT_TRUE(listener) << listener.error().message();
  std::vector<LineConn> queued;
  for (int i = 0; i < 16; ++i) {
    Result<LineConn> got = dialTcp(listener->addr(), 200ms);
    if (got) {
      queued.push_back(std::move(*got));
      continue;
    }
    EXPECT_EQ(got.error().message(), "dial tcp " + listener->addr() + ": i/o timeout");
    EXPECT_NE(got.error().as<Timeout>(), nullptr);
    return;
  }
  GTEST_SKIP() << "this kernel queued every connection";
}

}  // namespace
}  // namespace platform::net
