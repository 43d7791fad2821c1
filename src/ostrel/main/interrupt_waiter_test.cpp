#include "ostrel/main/interrupt_waiter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/log/log.h"
#include "platform/text/time.h"

namespace ostrel::main {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds, for at most a generous while.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool interruptPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGINT) == 1;
}

// Everything the process logged while the test ran.
class LogFile {
 public:
  LogFile() : fd_(::memfd_create("log", 0)) {
    platform::log::setOutput({fd_, false, [] { return platform::text::Time(); }});
  }
  ~LogFile() {
    platform::log::setOutput(platform::log::standardOutput());
    ::close(fd_);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  std::string text() const {
    std::string all;
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd_, buf, sizeof buf, at)) > 0; at += n) {
      all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
  }

 private:
  int fd_;
};

// These tests send real interrupts to the test process; the waiter keeps them blocked in the
// test's thread from its start on, so none of them can end the process by accident.
TEST(InterruptWaiter, TheFirstInterruptCancelsOnceAndLaterOnesAreDropped) {
  const LogFile log;
  const platform::sync::CancellationToken token;
  {
    InterruptWaiter interrupts;
    ASSERT_TRUE(interrupts.start());
    interrupts.arm(token);

    ::kill(::getpid(), SIGINT);
    ASSERT_TRUE(eventually([&] { return token.cancelled(); }));
    for (int i = 0; i < 3; ++i) {
      ::kill(::getpid(), SIGINT);
      ASSERT_TRUE(eventually([] { return !interruptPending(); }));
    }
  }  // stops and joins the waiter
  EXPECT_EQ(log.text(),
            "time=\"0001-01-01T00:00:00Z\" level=warning msg=\"terminating by signal\" "
            "signal=interrupt\n");
}

TEST(InterruptWaiter, StopsWithoutAnyInterrupt) {
  const platform::sync::CancellationToken token;
  InterruptWaiter interrupts;
  ASSERT_TRUE(interrupts.start());
  interrupts.arm(token);
  interrupts.stop();
  EXPECT_FALSE(token.cancelled());
  interrupts.stop();  // a second stop does nothing
}

TEST(InterruptWaiterDeathTest, BeforeArmingAnInterruptEndsTheProcessAsUsual) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InterruptWaiter interrupts;
        if (!interrupts.start()) std::_Exit(3);
        ::kill(::getpid(), SIGINT);
        for (;;) std::this_thread::sleep_for(1s);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace ostrel::main
