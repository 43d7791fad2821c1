#include "platform/sync/chan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/wait_probe.h"

namespace platform::sync {
namespace {

TEST(Chan, BufferedKeepsOrderAndDropsWhatDoesNotFit) {
  for (const std::size_t room : {1U, 3U}) {
    SCOPED_TRACE(room);
    Chan<int> chan(room);
    for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(chan.tryPut(static_cast<int>(i)));
    EXPECT_FALSE(chan.tryPut(99));
    for (std::size_t i = 0; i < room; ++i) EXPECT_EQ(chan.tryTake(), static_cast<int>(i));
    EXPECT_EQ(chan.tryTake(), std::nullopt);
  }
}

TEST(Chan, RendezvousPutWithoutWaitingNeedsATakerThere) {
  Chan<std::string> chan(0);
  EXPECT_FALSE(chan.tryPut("nobody listens"));
  EXPECT_EQ(chan.tryTake(), std::nullopt);

  std::optional<std::string> taken;
  std::thread taker([chan, &taken] { taken = chan.take(); });
  ASSERT_TRUE(eventually([&] { return WaitProbe::takers(chan) == 1; }));
  EXPECT_TRUE(chan.tryPut("handed over"));
  taker.join();
  EXPECT_EQ(taken, "handed over");
}

// Putters that block one after the other are served in that order, and each put returns only
// once its own item has been taken.
TEST(Chan, RendezvousHandsOverInArrivalOrder) {
  constexpr int kPutters = 4;
  Chan<int> chan(0);
  std::vector<std::atomic<bool>> returned(kPutters);
  std::vector<std::thread> putters;
  for (int i = 0; i < kPutters; ++i) {
    putters.emplace_back([chan, i, &returned] {
      EXPECT_TRUE(chan.put(i));
      returned[static_cast<std::size_t>(i)] = true;
    });
    ASSERT_TRUE(
        eventually([&] { return WaitProbe::putters(chan) == static_cast<std::size_t>(i + 1); }));
  }
  for (int i = 0; i < kPutters; ++i) {
    EXPECT_EQ(chan.take(), i);
    ASSERT_TRUE(eventually([&] { return returned[static_cast<std::size_t>(i)].load(); }));
    EXPECT_EQ(WaitProbe::putters(chan), static_cast<std::size_t>(kPutters - i - 1));
    for (int later = i + 1; later < kPutters; ++later) {
      EXPECT_FALSE(returned[static_cast<std::size_t>(later)]);
    }
  }
  for (std::thread& t : putters) t.join();
}

TEST(Chan, FreedRoomGoesToTheBlockedPutterBehindTheBufferedItems) {
  Chan<int> chan(2);
  ASSERT_TRUE(chan.tryPut(1));
  ASSERT_TRUE(chan.tryPut(2));
  std::thread putter([chan] { EXPECT_TRUE(chan.put(3)); });
  ASSERT_TRUE(eventually([&] { return WaitProbe::putters(chan) == 1; }));
  EXPECT_EQ(chan.take(), 1);
  putter.join();
  EXPECT_EQ(chan.take(), 2);
  EXPECT_EQ(chan.take(), 3);
}

class ChanClose : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChanClose, ReleasesABlockedPutterWithFailureAndLeavesTheBufferToDrain) {
  const std::size_t room = GetParam();
  Chan<int> chan(room);
  for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(chan.tryPut(static_cast<int>(i)));
  std::atomic<bool> delivered{true};
  std::thread putter([chan, &delivered] { delivered = chan.put(-1); });
  ASSERT_TRUE(eventually([&] { return WaitProbe::putters(chan) == 1; }));
  chan.close();
  putter.join();
  EXPECT_FALSE(delivered);

  for (std::size_t i = 0; i < room; ++i) EXPECT_EQ(chan.take(), static_cast<int>(i));
  EXPECT_EQ(chan.take(), std::nullopt);
  EXPECT_EQ(chan.take(), std::nullopt);
}

TEST_P(ChanClose, EndsABlockedTake) {
  Chan<int> chan(GetParam());
  std::optional<std::optional<int>> taken;
  std::thread taker([chan, &taken] { taken = chan.take(); });
  ASSERT_TRUE(eventually([&] { return WaitProbe::takers(chan) == 1; }));
  chan.close();
  taker.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, std::nullopt);
}

TEST_P(ChanClose, RefusesLaterPutsAndMayBeRepeated) {
  Chan<int> chan(GetParam());
  chan.close();
  chan.close();
  EXPECT_FALSE(chan.put(1));
  EXPECT_FALSE(chan.tryPut(2));
  EXPECT_EQ(chan.tryTake(), std::nullopt);
  EXPECT_EQ(chan.take(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(RendezvousAndBuffered, ChanClose, ::testing::Values(0U, 2U));

// Many putters and takers at once: every item arrives exactly once, and closing after the last
// put lets the takers drain and stop.
class ChanTraffic : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChanTraffic, EveryItemArrivesExactlyOnce) {
  constexpr int kPutters = 4;
  constexpr int kTakers = 3;
  constexpr int kItemsEach = 2000;
  Chan<int> chan(GetParam());
  std::vector<std::atomic<int>> seen(static_cast<std::size_t>(kPutters * kItemsEach));
  std::vector<std::thread> takers;
  takers.reserve(kTakers);
  for (int t = 0; t < kTakers; ++t) {
    takers.emplace_back([chan, &seen] {
      while (std::optional<int> item = chan.take()) ++seen[static_cast<std::size_t>(*item)];
    });
  }
  std::vector<std::thread> putters;
  putters.reserve(kPutters);
  for (int p = 0; p < kPutters; ++p) {
    putters.emplace_back([chan, p] {
      for (int i = 0; i < kItemsEach; ++i) {
        const int item = p * kItemsEach + i;
        // Mix both kinds of put: a dropped tryPut is retried with a blocking one.
        if (i % 2 == 0 || !chan.tryPut(item)) {
          EXPECT_TRUE(chan.put(item));
        }
      }
    });
  }
  for (std::thread& t : putters) t.join();
  chan.close();
  for (std::thread& t : takers) t.join();
  for (const std::atomic<int>& count : seen) ASSERT_EQ(count.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rooms, ChanTraffic, ::testing::Values(0U, 1U, 8U));

// The process may end while a thread still waits in a put: the thread's copy keeps the channel
// alive, and nothing of the channel runs at exit.
TEST(ChanDeathTest, ProcessEndsCleanlyWithAPutterStillBlocked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Chan<std::string> events(0);
        std::thread putter([events] { (void)events.put("never taken"); });
        putter.detach();
        if (!eventually([&] { return WaitProbe::putters(events) == 1; })) std::exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform::sync
