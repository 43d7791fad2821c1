#include "platform/error/error.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct NotFound {
  std::string type;
};

TEST(Error, WrapPrintsContextAndKeepsTheCauseFindable) {
  Error root = Error::sentinel("player not registered");
  Error wrapped = Error::wrap("host setup failed", Error::wrap("player", root));

  EXPECT_EQ(wrapped.message(), "host setup failed: player: player not registered");
  EXPECT_TRUE(is(wrapped, root));
  EXPECT_TRUE(is(root, root));
  EXPECT_FALSE(is(root, wrapped));
}

TEST(Error, IdentityIsNotText) {
  Error a("cancelled");
  Error b("cancelled");
  Error copy = a;
  EXPECT_FALSE(is(a, b));
  EXPECT_TRUE(is(copy, a));
  EXPECT_TRUE(copy.same(a));
}

TEST(Error, TypedDetailIsFoundThroughWraps) {
  Error e = Error::wrap("context", Error::with("player \"MPD\" can not be found", NotFound{"MPD"}));
  ASSERT_NE(e.as<NotFound>(), nullptr);
  EXPECT_EQ(e.as<NotFound>()->type, "MPD");
  EXPECT_EQ(Error("plain").as<NotFound>(), nullptr);
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int v) -> Result<int> {
    if (v % 2 != 0) return fail("odd value");
    return v / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().message(), "odd value");
}

}  // namespace
}  // namespace platform
