#include "ostrel/util/net.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::util {
namespace {

TEST(MakeAddr, CompletesFromTheDefault) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "localhost:6600"},
      {"6601", "localhost:6601"},
      {"musicbox", "musicbox:6600"},
      {"192.168.1.20", "192.168.1.20:6600"},
      {":6601", "localhost:6601"},
      {"musicbox:", "musicbox:6600"},
      {"musicbox:6601", "musicbox:6601"},
      {"fe80::1:", "[fe80::1]:6600"},
      {"[fe80::1]:6601", "[fe80::1]:6601"},
      {"::1", "::1"},
      {"70000", "70000:6600"},
      // Edges of a bare port.
      {"0", "localhost:0"},
      {"65535", "localhost:65535"},
      {"65536", "65536:6600"},
  };
  for (const auto& [addr, want] : cases) {
    EXPECT_EQ(MakeAddr(addr, "localhost:6600"), want) << "addr " << addr;
  }
}

TEST(MakeAddr, TakesTheHostOfABracketedDefaultWithoutBrackets) {
  EXPECT_EQ(MakeAddr("6601", "[::1]:6600"), "[::1]:6601");
  EXPECT_EQ(MakeAddr("musicbox", "[::1]:6600"), "musicbox:6600");
}

TEST(MakeAddrDeathTest, ADefaultWithoutPortAborts) {
  EXPECT_DEATH(MakeAddr("musicbox", "localhost"), "missing port in address");
}

}  // namespace
}  // namespace ostrel::util
