#include <gtest/gtest.h>

#include "ostrel/player/registry.h"

namespace ostrel::player {
namespace {

TEST(VolumioRegistrationTest, TheTypeVolumioMakesAVolumioPlayer) {
  const auto player = New({.Type = "volumio", .Host = "127.0.0.1", .Password = ""});
  ASSERT_TRUE(player) << player.error().message();
  EXPECT_EQ((*player)->Type(), "volumio");
  EXPECT_EQ((*player)->Name(), "Volumio");
}

}  // namespace
}  // namespace ostrel::player
