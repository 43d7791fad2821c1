#include "platform/sync/select.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/wait_probe.h"

namespace platform::sync {
namespace {

using namespace std::chrono_literals;

// Three sources that stay ready: over many waits each is served about a third of the time, and
// every wait serves exactly one of them.
TEST(Select, ServesOneReadySourceAtRandom) {
  constexpr int kWaits = 1500;
  Chan<int> buffered(1);
  Chan<int> closed(0);
  closed.close();
  CancellationToken token;
  token.cancel();
  ASSERT_TRUE(buffered.tryPut(7));

  std::array<int, 3> served{};
  Select select;
  select.onTake(buffered, [&](std::optional<int> item) {
    EXPECT_EQ(item, 7);
    ++served[0];
  });
  select.onTake(closed, [&](std::optional<int> item) {
    EXPECT_EQ(item, std::nullopt);
    ++served[1];
  });
  select.onCancel(token, [&] { ++served[2]; });

  for (int i = 0; i < kWaits; ++i) {
    const std::array<int, 3> before = served;
    const std::size_t index = select.wait();
    for (std::size_t s = 0; s < served.size(); ++s) {
      ASSERT_EQ(served[s] - before[s], s == index ? 1 : 0);
    }
    // The buffered item is still there unless its take was the one served.
    ASSERT_EQ(buffered.tryPut(7), index == 0);
  }
  for (const int count : served) EXPECT_GT(count, kWaits / 5);
}

TEST(Select, TakesFromABlockedPutterAndLeavesTheOthersWaiting) {
  Chan<std::string> first(0);
  Chan<std::string> second(0);
  std::thread putFirst([first] { EXPECT_TRUE(first.put("first")); });
  std::thread putSecond([second] { EXPECT_TRUE(second.put("second")); });
  ASSERT_TRUE(eventually(
      [&] { return WaitProbe::putters(first) == 1 && WaitProbe::putters(second) == 1; }));

  std::vector<std::string> got;
  Select select;
  select.onTake(first, [&](std::optional<std::string> item) { got.push_back(item.value()); });
  select.onTake(second, [&](std::optional<std::string> item) { got.push_back(item.value()); });
  const std::size_t index = select.wait();
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0], index == 0 ? "first" : "second");
  EXPECT_EQ(WaitProbe::putters(index == 0 ? second : first), 1U);

  select.wait();
  ASSERT_EQ(got.size(), 2U);
  EXPECT_NE(got[0], got[1]);
  putFirst.join();
  putSecond.join();
}

TEST(Select, PutHandsItsItemToABlockedTaker) {
  Chan<int> chan(0);
  std::optional<int> taken;
  std::thread taker([chan, &taken] { taken = chan.take(); });
  ASSERT_TRUE(eventually([&] { return WaitProbe::takers(chan) == 1; }));

  int item = 42;
  std::optional<bool> delivered;
  Select select;
  select.onPut(chan, item, [&](bool ok) { delivered = ok; });
  select.wait();
  taker.join();
  EXPECT_EQ(delivered, true);
  EXPECT_EQ(taken, 42);
}

// While a select waits on a channel, closing it ends the wait: a take sees the end, a put fails.
class SelectClose : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SelectClose, ChannelClosedWhileWaitingEndsTheWait) {
  const std::size_t room = GetParam();
  Chan<int> toTake(room);
  Chan<int> toPut(room);
  for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(toPut.tryPut(0));
  int item = 1;
  std::optional<std::optional<int>> taken;
  std::optional<bool> delivered;
  std::thread taker([&, toTake] {
    Select select;
    select.onTake(toTake, [&](std::optional<int> got) { taken = got; });
    select.wait();
  });
  std::thread putter([&, toPut] {
    Select select;
    select.onPut(toPut, item, [&](bool ok) { delivered = ok; });
    select.wait();
  });
  ASSERT_TRUE(
      eventually([&] { return WaitProbe::takers(toTake) == 1 && WaitProbe::putters(toPut) == 1; }));
  toTake.close();
  toPut.close();
  taker.join();
  putter.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, std::nullopt);
  EXPECT_EQ(delivered, false);
}

INSTANTIATE_TEST_SUITE_P(RendezvousAndBuffered, SelectClose, ::testing::Values(0U, 2U));

TEST(Select, PutAndTakeOnOneChannelNeverMeetEachOther) {
  Chan<int> chan(0);
  CancellationToken token;
  int item = 5;
  std::vector<std::string> served;
  std::thread loop([&, chan] {
    Select select;
    select.onPut(chan, item, [&](bool) { served.emplace_back("put"); });
    select.onTake(chan, [&](std::optional<int>) { served.emplace_back("take"); });
    select.onCancel(token, [&] { served.emplace_back("cancel"); });
    select.wait();
  });
  ASSERT_TRUE(eventually([&] { return WaitProbe::waiters(token) == 1; }));
  token.cancel();
  loop.join();
  EXPECT_EQ(served, std::vector<std::string>{"cancel"});
  EXPECT_EQ(item, 5);
}

TEST(Select, CancelFromAnotherThreadWakesTheWait) {
  CancellationToken token;
  Chan<int> idle(0);
  std::atomic<bool> cancelled{false};
  std::thread loop([&, token, idle] {
    Select select;
    select.onTake(idle, [](std::optional<int>) { ADD_FAILURE() << "nothing was put"; });
    select.onCancel(token, [&] { cancelled = true; });
    select.wait();
  });
  ASSERT_TRUE(eventually([&] { return WaitProbe::waiters(token) == 1; }));
  std::thread signalWaiter([token] { token.cancel(); });
  signalWaiter.join();
  loop.join();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(WaitProbe::takers(idle), 0U);
}

TEST(Select, TickCarriesTheTimeItFellDue) {
  const Ticker::TimePoint start = Ticker::Clock::now() - 10s;
  Ticker ticker(1s, start);
  std::optional<Ticker::TimePoint> tick;
  Select select;
  select.onTick(ticker, [&](Ticker::TimePoint due) { tick = due; });
  select.wait();
  EXPECT_EQ(tick, start + 1s);
  // The ticks missed meanwhile were dropped, not queued.
  EXPECT_EQ(ticker.tryTake(), std::nullopt);
}

TEST(Select, StoppedTickerIsNeverServed) {
  Ticker ticker(1s, Ticker::Clock::now() - 10s);
  ticker.stop();
  CancellationToken token;
  token.cancel();
  Select select;
  const std::size_t tickIndex = select.onTick(ticker, [](Ticker::TimePoint) {});
  select.onCancel(token, [] {});
  for (int i = 0; i < 50; ++i) ASSERT_NE(select.wait(), tickIndex);
}

TEST(Select, SleepsUntilTheTickerFallsDue) {
  const Ticker::TimePoint start = Ticker::Clock::now();
  Ticker ticker(2ms, start);
  std::vector<Ticker::TimePoint> ticks;
  Select select;
  select.onTick(ticker, [&](Ticker::TimePoint due) { ticks.push_back(due); });
  while (ticks.size() < 3) select.wait();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_LE(ticks[i], Ticker::Clock::now());
    EXPECT_EQ((ticks[i] - start) % 2ms, 0ms);
    if (i > 0) {
      EXPECT_GT(ticks[i], ticks[i - 1]);
    }
  }
}

// A controller-like loop: producers on two channels, a fast ticker and a token, all served by one
// select in a loop until every item has arrived; then the token stops it.
TEST(Select, LoopReceivesEveryItemAmongTicksAndStopsOnCancel) {
  constexpr int kItemsEach = 3000;
  Chan<int> events(0);
  Chan<int> commands(4);
  CancellationToken token;
  Ticker ticker(100us);
  int received = 0;
  long sum = 0;
  bool stopped = false;

  Select select;
  const auto onItem = [&](std::optional<int> item) {
    ASSERT_TRUE(item.has_value());
    ++received;
    sum += *item;
    if (received == 2 * kItemsEach) token.cancel();
  };
  select.onTake(events, onItem);
  select.onTake(commands, onItem);
  select.onTick(ticker, [](Ticker::TimePoint) {});
  select.onCancel(token, [&] { stopped = true; });

  std::thread eventSender([events] {
    for (int i = 1; i <= kItemsEach; ++i) EXPECT_TRUE(events.put(i));
  });
  std::thread commandSender([commands] {
    for (int i = 1; i <= kItemsEach; ++i) EXPECT_TRUE(commands.put(i));
  });
  while (!stopped) select.wait();
  eventSender.join();
  commandSender.join();
  ticker.stop();
  EXPECT_EQ(received, 2 * kItemsEach);
  EXPECT_EQ(sum, 2L * kItemsEach * (kItemsEach + 1) / 2);
}

}  // namespace
}  // namespace platform::sync
