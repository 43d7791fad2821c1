#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel/player/registry.h"

namespace ostrel::player {
namespace {

namespace fs = std::filesystem;

TEST(MpdRegistrationTest, TheTypeMpdMakesAnMpdPlayer) {
  const auto player = New({.Type = "mpd", .Host = "127.0.0.1:6601", .Password = ""});
  ASSERT_TRUE(player) << player.error().message();
  EXPECT_EQ((*player)->Type(), "mpd");
  EXPECT_EQ((*player)->Name(), "");
}

// Only "mpd" can be detected in this program, so the search path decides alone.
TEST(MpdRegistrationTest, AutoDetectionFindsMpdOnTheSearchPath) {
  std::string pattern = (fs::temp_directory_path() / "ostrel-path-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path bin = fs::path(pattern) / "bin";
  fs::create_directory(bin);
  std::ofstream(bin / "mpd") << "#!/bin/sh\n";
  ::chmod((bin / "mpd").c_str(), 0755);
  const char* saved = std::getenv("PATH");
  const std::string old = saved ? saved : "";

  ::setenv("PATH", bin.c_str(), 1);
  const auto found = New({.Type = "auto", .Host = "127.0.0.1", .Password = ""});
  ::setenv("PATH", pattern.c_str(), 1);
  const auto missing = New({.Type = "", .Host = "127.0.0.1", .Password = ""});
  ::setenv("PATH", old.c_str(), 1);
  fs::remove_all(pattern);

  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ((*found)->Type(), "mpd");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(platform::is(missing.error(), notRegistered()));
}

}  // namespace
}  // namespace ostrel::player
