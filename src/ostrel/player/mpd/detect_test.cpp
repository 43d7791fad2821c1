#include "ostrel/player/mpd/detect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ostrel::player::mpd {
namespace {

namespace fs = std::filesystem;

// A few directories that look like the entries of a search path.
class DetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ostrel-detect-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"empty", "plain", "exec", "folder", "link"}) {
      fs::create_directory(root_ / dir);
    }
    makeFile(root_ / "plain" / "mpd", 0644);
    makeFile(root_ / "exec" / "mpd", 0755);
    fs::create_directory(root_ / "folder" / "mpd");
    ::chmod((root_ / "folder" / "mpd").c_str(), 0755);
    fs::create_symlink(root_ / "exec" / "mpd", root_ / "link" / "mpd");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void makeFile(const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  }
  std::string dir(const char* name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(DetectTest, FindsAnExecutableFileInTheSearchPath) {
  EXPECT_TRUE(detectIn(dir("exec")));
  EXPECT_TRUE(detectIn(dir("empty") + ":" + dir("plain") + ":" + dir("exec")));
  EXPECT_TRUE(detectIn(dir("link")));
}

TEST_F(DetectTest, IgnoresWhatIsNoExecutableFile) {
  EXPECT_FALSE(detectIn(""));
  EXPECT_FALSE(detectIn(dir("empty")));
  EXPECT_FALSE(detectIn(dir("folder")));
  EXPECT_FALSE(detectIn(dir("empty") + ":" + dir("folder") + "::" + dir("missing")));
  // Root may execute anything, but a file without any execute bit is still no program.
  EXPECT_FALSE(detectIn(dir("plain")));
}

TEST_F(DetectTest, IgnoresRelativeEntries) {
  const fs::path before = fs::current_path();
  fs::current_path(root_ / "exec");
  const bool viaEmpty = detectIn(":" + dir("empty"));
  const bool viaDot = detectIn(".");
  fs::current_path(before);
  EXPECT_FALSE(viaEmpty);
  EXPECT_FALSE(viaDot);
}

TEST_F(DetectTest, ReadsTheProcessSearchPath) {
  const char* saved = std::getenv("PATH");
  const std::string old = saved ? saved : "";
  ::setenv("PATH", dir("exec").c_str(), 1);
  const bool found = Detect();
  ::setenv("PATH", dir("empty").c_str(), 1);
  const bool missing = Detect();
  ::setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(found);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace ostrel::player::mpd
