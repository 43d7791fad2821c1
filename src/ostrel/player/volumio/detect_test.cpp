#include "ostrel/player/volumio/detect.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ostrel::player::volumio {
namespace {

namespace fs = std::filesystem;

TEST(DetectTest, OnlyADirectoryCounts) {
  std::string pattern = (fs::temp_directory_path() / "ostrel-volumio-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directory(root / "volumio");
  std::ofstream(root / "file") << "not a folder\n";
  fs::create_directory_symlink(root / "volumio", root / "dir-link");
  fs::create_symlink(root / "file", root / "file-link");
  fs::create_symlink(root / "missing", root / "dangling");

  struct Case {
    const char* name;
    bool want;
  };
  for (const Case& c : {Case{"volumio", true}, Case{"dir-link", true}, Case{"file", false},
                        Case{"file-link", false}, Case{"dangling", false}, Case{"missing", false},
                        Case{"file/volumio", false}}) {
    EXPECT_EQ(detectAt((root / c.name).string()), c.want) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace ostrel::player::volumio
