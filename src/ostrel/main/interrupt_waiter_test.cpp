#include "ostrel/main/interrupt_waiter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/log/log_capture_for_test.h"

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

// These tests send real interrupts to the test process; the waiter keeps them blocked in the
// test's thread from its start on, so none of them can end the process by accident.
TEST(InterruptWaiter, TheFirstInterruptCancelsOnceAndLaterOnesAreDropped) {
  // At the default level, where the waiter says nothing but what a user sees.
  const platform::log::testing::LogCapture log(platform::log::Level::info);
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
