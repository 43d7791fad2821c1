#include "ostrel/audio/tap.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/audio/fake_stream_for_test.h"

namespace ostrel::audio {
namespace {

using Samples = std::vector<std::int16_t>;
using testing::FakeStream;

// The newest n samples once the tap has had `count` in all.
Samples waitForLatest(const Tap& tap, std::uint64_t count, std::size_t n) {
  Samples out(n);
  EXPECT_EQ(testing::waitForSamples(tap, count, out), count);
  return out;
}

TEST(Tap, MixesFramesToMonoAndKeepsOnlyTheNewest) {
  FakeStream stream(2, 8000);
  const std::shared_ptr<Tap> tap = Tap::Of(stream);

  // Before anything comes, silence.
  Samples out(4, 7);
  EXPECT_EQ(tap->latest(out), 0U);
  EXPECT_EQ(out, Samples(4, 0));

  ASSERT_TRUE(stream.queue.put({100, 300, -32768, -32768, 32767, 32767, 1, -2}));
  // Fewer samples than asked for: silence before them.
  EXPECT_EQ(waitForLatest(*tap, 4, 6), (Samples{0, 0, 200, -32768, 32767, 0}));

  // A block longer than the ring leaves only its end; the count goes on.
  Block long_(2 * (Tap::kCapacity + 10));
  for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<std::int16_t>(i / 2);
  ASSERT_TRUE(stream.queue.put(long_));
  const Samples newest = waitForLatest(*tap, 4 + Tap::kCapacity + 10, Tap::kCapacity + 2);
  EXPECT_EQ(newest.front(), 0);
  EXPECT_EQ(newest[2], 10);
  EXPECT_EQ(newest.back(), static_cast<std::int16_t>(Tap::kCapacity + 9));
}

TEST(Tap, EveryChannelCountMixesToTheMeanRoundedTowardZero) {
  const struct {
    std::int32_t channels;
    Block block;
    Samples want;
  } cases[] = {
      {1, {5, -3, 32767, -32768}, {5, -3, 32767, -32768}},
      {2, {1, -2, -3, 0, 32767, 32767, -32768, -32768}, {0, -1, 32767, -32768}},
      {3, {1, 2, 4, -1, -1, -2, 32767, 32767, 32767}, {2, -1, 32767}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    FakeStream stream(c.channels, 8000);
    const std::shared_ptr<Tap> tap = Tap::Of(stream);
    ASSERT_TRUE(stream.queue.put(c.block));
    EXPECT_EQ(waitForLatest(*tap, c.want.size(), c.want.size()), c.want);

    // Of a block longer than the ring, only its newest frames stay, the first of them where
    // the ring's next sample stood.
    Block long_;
    for (std::size_t i = 0; i < Tap::kCapacity + 7; ++i) {
      long_.insert(long_.end(), static_cast<std::size_t>(c.channels),
                   static_cast<std::int16_t>(i % 30000));
    }
    ASSERT_TRUE(stream.queue.put(long_));
    const std::uint64_t count = c.want.size() + Tap::kCapacity + 7;
    Samples newest = waitForLatest(*tap, count, Tap::kCapacity);
    for (std::size_t i = 0; i < Tap::kCapacity; ++i) {
      ASSERT_EQ(newest[i], static_cast<std::int16_t>((i + 7) % 30000)) << i;
    }
    // And the ring goes on from there.
    ASSERT_TRUE(stream.queue.put(Block(static_cast<std::size_t>(c.channels), 11)));
    newest = waitForLatest(*tap, count + 1, 2);
    EXPECT_EQ(newest, (Samples{static_cast<std::int16_t>((Tap::kCapacity + 6) % 30000), 11}));
  }
}

TEST(Tap, OneTapServesAStreamUntilTheLastHolderLetsGo) {
  FakeStream stream(1, 8000);
  std::shared_ptr<Tap> first = Tap::Of(stream);
  std::shared_ptr<Tap> second = Tap::Of(stream);
  EXPECT_EQ(first, second);
  EXPECT_EQ(stream.asked, 1);

  // Dropped while its stream waits with nothing to say: the tap's thread ends all the same.
  first.reset();
  second.reset();
  const std::shared_ptr<Tap> again = Tap::Of(stream);
  EXPECT_EQ(stream.asked, 2);
  ASSERT_TRUE(stream.queue.put({5}));
  EXPECT_EQ(waitForLatest(*again, 1, 1), Samples{5});

  // The end of the stream ends the thread too.
  ASSERT_TRUE(stream.Halt().has_value());
}

TEST(Tap, GivesWhatCameSinceACountAndDropsWhatComesWhileNotKeeping) {
  FakeStream stream(1, 8000);
  const std::shared_ptr<Tap> tap = Tap::Of(stream);
  ASSERT_TRUE(stream.queue.put({1, 2, 3, 4, 5}));
  ASSERT_EQ(testing::waitForSamples(*tap, 5), 5U);

  const auto since = [&](std::uint64_t& heard, std::size_t room) {
    Samples out(room, 9);
    const std::span<std::int16_t> got = tap->since(heard, out);
    return Samples(got.begin(), got.end());
  };
  std::uint64_t heard = 2;
  EXPECT_EQ(since(heard, 8), (Samples{3, 4, 5}));
  EXPECT_EQ(heard, 5U);
  // Asked again, nothing new.
  EXPECT_EQ(since(heard, 8), Samples{});
  // More than fits: the newest.
  heard = 0;
  EXPECT_EQ(since(heard, 2), (Samples{4, 5}));
  EXPECT_EQ(heard, 5U);

  tap->keep(false);
  ASSERT_TRUE(stream.queue.put({6, 7}));
  // The tap takes blocks one at a time: once it has the next, it is done with the one before.
  ASSERT_TRUE(stream.queue.put({}));
  EXPECT_EQ(tap->latest({}), 5U);
  tap->keep(true);
  ASSERT_TRUE(stream.queue.put({}));
  ASSERT_TRUE(stream.queue.put({8}));
  EXPECT_EQ(waitForLatest(*tap, 6, 3), (Samples{4, 5, 8}));
}

}  // namespace
}  // namespace ostrel::audio
