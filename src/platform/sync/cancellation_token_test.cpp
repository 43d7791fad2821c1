#include "platform/sync/cancellation_token.h"

#include <gtest/gtest.h>

namespace platform::sync {
namespace {

TEST(CancellationToken, CopiesShareOneFlagThatIsSetOnce) {
  CancellationToken token;
  const auto cancelThroughCopy = [copy = token] { copy.cancel(); };
  EXPECT_FALSE(token.cancelled());
  cancelThroughCopy();
  cancelThroughCopy();
  EXPECT_TRUE(token.cancelled());
  EXPECT_FALSE(CancellationToken().cancelled());
}

TEST(CancellationToken, CancelledErrorIsKnownByIdentityNotText) {
  const platform::Error wrapped = platform::Error::wrap("run", cancelledError());
  EXPECT_EQ(cancelledError().message(), "cancelled");
  EXPECT_TRUE(cancelledError().same(cancelledError()));
  EXPECT_TRUE(platform::is(wrapped, cancelledError()));
  EXPECT_FALSE(wrapped.same(cancelledError()));
  EXPECT_FALSE(platform::is(platform::Error("cancelled"), cancelledError()));
}

}  // namespace
}  // namespace platform::sync
