#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <functional>

namespace platform::registry {
namespace {

using Maker = std::function<int()>;

std::string taken(std::string_view name) {
  return "maker " + std::string(name) + " is taken";
}

TEST(Registry, FindsOnlyTheExactName) {
  Registry<Maker> makers(taken);
  makers.add("one", [] { return 1; });
  makers.add("One", [] { return 2; });
  ASSERT_TRUE(makers.find("one"));
  EXPECT_EQ(makers.find("one")(), 1);
  EXPECT_EQ(makers.find("One")(), 2);
  for (const std::string_view other : {"ONE", "one ", "", "on"}) {
    EXPECT_FALSE(makers.find(other)) << other;
  }
}

using RegistryDeathTest = ::testing::Test;

TEST_F(RegistryDeathTest, ANameRegisteredTwiceStopsTheProgramWithTheRegistrysWords) {
  Registry<Maker> makers(taken);
  makers.add("one", [] { return 1; });
  EXPECT_DEATH(makers.add("one", [] { return 2; }), "^maker one is taken\n");
}

}  // namespace
}  // namespace platform::registry
