#include "platform/net/canceller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/dial.h"
#include "platform/net/listener.h"
#include "platform/net/unanswered_port_for_test.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

// Far beyond any test's run: a wait that ends did not end by its time limit.
constexpr auto kNeverInTime = 600s;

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

TEST(CancellerTest, OneMadeByTheDefaultConstructorNeverFires) {
  const Canceller never;
  never.cancel();
  EXPECT_FALSE(never.cancelled());
  EXPECT_EQ(never.fd(), -1);
}

}  // namespace
}  // namespace platform::net
