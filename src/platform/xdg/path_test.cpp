#include "platform/xdg/path.h"

#include <gtest/gtest.h>

namespace platform::xdg {
namespace {

TEST(Clean, ReducesPathsLexically) {
  const struct {
    std::string_view path;
    std::string_view want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"a/../../b", "../b"},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"//etc//xdg/", "/etc/xdg"},
      {"..", ".."},
      {"a/...", "a/..."},
      {".hidden/.x", ".hidden/.x"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.path), c.want) << c.path;
}

TEST(Join, SkipsEmptyPartsAndCleans) {
  EXPECT_EQ(join({".", "ostrel.conf"}), "ostrel.conf");
  EXPECT_EQ(join({"", "ostrel.conf"}), "ostrel.conf");
  EXPECT_EQ(join({"/etc/xdg/", "ostrel.cfg"}), "/etc/xdg/ostrel.cfg");
  EXPECT_EQ(join({"/home/u", ".config"}), "/home/u/.config");
  EXPECT_EQ(join({"/", "a"}), "/a");
  EXPECT_EQ(join({"a", "", "b"}), "a/b");
  EXPECT_EQ(join({"", ""}), "");
  EXPECT_EQ(join({}), "");
}

}  // namespace
}  // namespace platform::xdg
