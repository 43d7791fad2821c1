#include "platform/xdg/xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace platform::xdg {
namespace {

Environment fakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ConfigDirs, FollowTheXdgRules) {
  const struct {
    std::map<std::string, std::string> env;
    std::optional<std::string> user;
    std::vector<std::string> system;
  } cases[] = {
      {{}, std::nullopt, {"/etc/xdg"}},
      {{{"HOME", "/home/u"}}, "/home/u/.config", {"/etc/xdg"}},
      {{{"HOME", "/home/u/"}}, "/home/u/.config", {"/etc/xdg"}},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg", {"/etc/xdg"}},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}}, "/home/u/.config", {"/etc/xdg"}},
      {{{"HOME", ""}, {"XDG_CONFIG_DIRS", ""}}, std::nullopt, {"/etc/xdg"}},
      {{{"XDG_CONFIG_DIRS", "/a"}}, std::nullopt, {"/a"}},
      {{{"XDG_CONFIG_DIRS", "/a::/b"}}, std::nullopt, {"/a", "", "/b"}},
      {{{"XDG_CONFIG_DIRS", ":"}}, std::nullopt, {"", ""}},
  };
  for (const auto& c : cases) {
    const ConfigDirs dirs = configDirs(fakeEnvironment(c.env));
    EXPECT_EQ(dirs.user, c.user);
    EXPECT_EQ(dirs.system, c.system);
  }
}

TEST(ConfigDirs, ProcessEnvironmentReadsTheRealVariables) {
  ASSERT_EQ(::setenv("OSTREL_XDG_TEST", "value", 1), 0);
  const Environment env = processEnvironment();
  EXPECT_EQ(env("OSTREL_XDG_TEST"), "value");
  ASSERT_EQ(::unsetenv("OSTREL_XDG_TEST"), 0);
  EXPECT_EQ(env("OSTREL_XDG_TEST"), std::nullopt);
}

}  // namespace
}  // namespace platform::xdg
