#include "ostrel/main/find_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "platform/log/log_capture_for_test.h"

namespace ostrel::main {
namespace {

platform::xdg::Environment fakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Every candidate the search tries, in order; nothing is found.
std::vector<std::string> candidates(std::map<std::string, std::string> env) {
  std::vector<std::string> tried;
  const std::string found =
      findConfigFile(fakeEnvironment(std::move(env)), [&](const std::string& path) {
        tried.push_back(path);
        return false;
      });
  EXPECT_EQ(found, "");
  return tried;
}

TEST(FindConfigFile, TriesTheDirectoriesInXdgOrder) {
  EXPECT_EQ(candidates({}), (std::vector<std::string>{"/etc/xdg/ostrel.conf", "/etc/xdg/ostrel.cfg",
                                                      "ostrel.conf", "ostrel.cfg"}));
  EXPECT_EQ(candidates({{"HOME", "/home/u"}}),
            (std::vector<std::string>{"/home/u/.config/ostrel.conf", "/home/u/.config/ostrel.cfg",
                                      "/etc/xdg/ostrel.conf", "/etc/xdg/ostrel.cfg", "ostrel.conf",
                                      "ostrel.cfg"}));
  EXPECT_EQ(candidates({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg/"}})[0], "/cfg/ostrel.conf");
  EXPECT_EQ(
      candidates({{"XDG_CONFIG_DIRS", "/a::/b"}}),
      (std::vector<std::string>{"/a/ostrel.conf", "/a/ostrel.cfg", "ostrel.conf", "ostrel.cfg",
                                "/b/ostrel.conf", "/b/ostrel.cfg", "ostrel.conf", "ostrel.cfg"}));
}

TEST(FindConfigFile, StopsAtTheFirstAcceptedCandidate) {
  const std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"XDG_CONFIG_DIRS", "/s"}};
  const struct {
    std::set<std::string> present;
    std::string want;
  } cases[] = {
      {{"/home/u/.config/ostrel.cfg", "/s/ostrel.conf", "ostrel.conf"},
       "/home/u/.config/ostrel.cfg"},
      {{"/s/ostrel.cfg", "/s/ostrel.conf"}, "/s/ostrel.conf"},
      {{"/s/ostrel.cfg", "ostrel.conf"}, "/s/ostrel.cfg"},
      {{"ostrel.cfg"}, "ostrel.cfg"},
  };
  for (const auto& c : cases) {
    const std::string found = findConfigFile(
        fakeEnvironment(env), [&](const std::string& p) { return c.present.contains(p); });
    EXPECT_EQ(found, c.want);
  }
}

TEST(FindConfigFile, LogsEachCandidateAtTrace) {
  const platform::log::testing::LogCapture log;
  findConfigFile(fakeEnvironment({{"XDG_CONFIG_DIRS", "/s"}}),
                 [](const std::string& p) { return p == "/s/ostrel.cfg"; });
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                R"(level=trace msg="auto detecting configuration file" name=/s/ostrel.conf)",
                R"(level=trace msg="auto detecting configuration file" name=/s/ostrel.cfg)",
                R"(level=trace msg="found configuration file" name=/s/ostrel.cfg)",
            }));
}

// A scratch directory with a file, a directory, links to both and a dangling link.
class FileProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostrel-probe-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/file") << "x";
    ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("file", (dir_ + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("dir", (dir_ + "/to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir_ + "/dangling").c_str()), 0);
  }
  void TearDown() override {
    for (const char* name : {"file", "to-file", "to-dir", "dangling"}) {
      ::unlink((dir_ + "/" + name).c_str());
    }
    ::rmdir((dir_ + "/dir").c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(FileProbeTest, AcceptsFilesAndLinksToThemOnly) {
  EXPECT_TRUE(isNonDirectory(dir_ + "/file"));
  EXPECT_TRUE(isNonDirectory(dir_ + "/to-file"));
  EXPECT_FALSE(isNonDirectory(dir_ + "/dir"));
  EXPECT_FALSE(isNonDirectory(dir_ + "/to-dir"));
  EXPECT_FALSE(isNonDirectory(dir_ + "/dangling"));
  EXPECT_FALSE(isNonDirectory(dir_ + "/missing"));
  EXPECT_FALSE(isNonDirectory(dir_ + "/file/below"));
}

}  // namespace
}  // namespace ostrel::main
