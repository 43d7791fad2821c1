#include "ostrel/player/registry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ostrel/player/fake_player.h"
#include "platform/log/log_capture_for_test.h"

namespace ostrel::player {
namespace {

// Player types of this test, registered once for the whole binary (a registry never forgets a
// name). Their presence is set by each test; their detectors note the order they were tried in.
struct TestTypes {
  std::mutex mutex;
  std::set<std::string> present;
  std::vector<std::string> tried;
};

TestTypes& testTypes() {
  static TestTypes types;
  return types;
}

Detector presenceOf(const std::string& name) {
  return [name] {
    TestTypes& t = testTypes();
    const std::lock_guard lock(t.mutex);
    t.tried.push_back(name);
    return t.present.contains(name);
  };
}

// The player is named after the block's host, to show which block the factory was given.
Factory makerOf(const std::string& type) {
  return [type](const config::Player& block) -> platform::Result<std::shared_ptr<Player>> {
    return std::make_shared<FakePlayer>(block.Host, type);
  };
}

const platform::Error& refused() {
  static const platform::Error err("dial tcp 127.0.0.1:6600: connection refused");
  return err;
}

// Out of priority order on purpose, so that the sort is what puts them in order.
const bool kRegistered = []() noexcept {
  // Its check refuses a block without a host, as a type's check refuses what its factory would.
  Register(
      "test-p10", makerOf("test-p10"),
      [](const config::Player& block) -> platform::Status {
        if (block.Host.empty()) return platform::fail("test-p10: no host");
        return {};
      },
      presenceOf("test-p10"), 10);
  Register("test-p1", makerOf("test-p1"), presenceOf("test-p1"), 1);
  Register("test-plain", makerOf("test-plain"), nullptr, 0);
  Register("test-p5", makerOf("test-p5"), presenceOf("test-p5"), 5);
  Register(
      "test-failing",
      [](const config::Player&) -> platform::Result<std::shared_ptr<Player>> {
        return platform::fail(refused());
      },
      nullptr, 0);
  return true;
}();

// Captures the log lines (without their time stamps) at the most detailed level and sets which
// test types are present; puts the presence back afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kRegistered); }
  void TearDown() override { present({}); }

  static void present(std::set<std::string> names) {
    TestTypes& t = testTypes();
    const std::lock_guard lock(t.mutex);
    t.present = std::move(names);
    t.tried.clear();
  }
  static std::vector<std::string> tried() {
    TestTypes& t = testTypes();
    const std::lock_guard lock(t.mutex);
    return t.tried;
  }

  std::vector<std::string> lines() const { return log_.lines(); }
  // Later calls of lines() leave out what has been written so far.
  void forgetLines() { log_.forget(); }

  platform::log::testing::LogCapture log_;
};

using Lines = std::vector<std::string>;

TEST_F(RegistryTest, NewBuildsTheRegisteredTypeWithTheBlock) {
  const auto got = New({"test-plain", "music.local:6600", "secret"});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ((*got)->Type(), "test-plain");
  EXPECT_EQ((*got)->Name(), "music.local:6600");
  EXPECT_EQ(lines(), (Lines{
                         R"(level=trace msg="create new player" type=test-plain)",
                         R"(level=trace msg="create new player instance" type=test-plain)",
                         R"(level=trace msg="store player instance" type=test-plain)",
                     }));
}

TEST_F(RegistryTest, CheckRefusesWhatNewWouldWithoutMakingAPlayer) {
  const struct {
    std::set<std::string> present;
    config::Player block;
    std::string error;  // empty: accepted
  } cases[] = {
      {{}, {"test-p10", "music.local", ""}, ""},
      {{}, {"test-p10", "", ""}, "test-p10: no host"},
      {{}, {"test-plain", "", ""}, ""},  // registered without a check: its name is enough
      {{}, {"MPD", "", ""}, R"(player "MPD" can not be found)"},
      {{"test-p10"}, {"auto", "", ""}, "test-p10: no host"},
      {{"test-p10", "test-p5"}, {"", "", ""}, ""},  // test-p5 comes first and has no check
      {{}, {"auto", "", ""}, "player not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block.Type + " with host " + c.block.Host);
    present(c.present);
    const platform::Status checked = Check(c.block);
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error);
  }
}

TEST_F(RegistryTest, TypeNamesMatchExactly) {
  const struct {
    std::string type;
    std::string_view error;
  } cases[] = {
      {"MPD", R"(player "MPD" can not be found)"},
      {"Test-plain", R"(player "Test-plain" can not be found)"},
      {"test-plain ", R"(player "test-plain " can not be found)"},
      {"auto\n", R"(player "auto\n" can not be found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto got = New({c.type, "", ""});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    const NotFound* notFound = got.error().as<NotFound>();
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(notFound->Type, c.type);
  }
  const Lines all = lines();
  ASSERT_GE(all.size(), 2U);
  EXPECT_EQ(Lines(all.begin(), all.begin() + 2),
            (Lines{
                R"(level=trace msg="create new player" type=MPD)",
                R"(level=warning msg="player type not found" type=MPD)",
            }));
}

TEST_F(RegistryTest, AFactoryErrorIsLoggedAndReturnedUnchanged) {
  const auto got = New({"test-failing", "", ""});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().same(refused()));
  EXPECT_EQ(
      lines(),
      (Lines{
          R"(level=trace msg="create new player" type=test-failing)",
          R"(level=trace msg="create new player instance" type=test-failing)",
          R"(level=warning msg="player instance failed" error="dial tcp 127.0.0.1:6600: connection refused" type=test-failing)",
      }));
}

TEST_F(RegistryTest, DetectTriesByAscendingPriorityAndStopsAtTheFirstPresent) {
  const struct {
    std::set<std::string> present;
    std::string want;
    Lines tried;
  } cases[] = {
      {{"test-p1", "test-p5", "test-p10"}, "test-p1", {"test-p1"}},
      {{"test-p5", "test-p10"}, "test-p5", {"test-p1", "test-p5"}},
      {{"test-p10"}, "test-p10", {"test-p1", "test-p5", "test-p10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    present(c.present);
    const auto [name, factory] = Detect();
    EXPECT_EQ(name, c.want);
    ASSERT_TRUE(factory);
    EXPECT_EQ((*factory({}))->Type(), c.want);
    EXPECT_EQ(tried(), c.tried);
  }
  EXPECT_EQ(lines().back(), R"(level=debug msg="auto detected player type" type=test-p10)");
}

TEST_F(RegistryTest, DetectWithNothingPresentFindsNothing) {
  const auto [name, factory] = Detect();
  EXPECT_EQ(name, "");
  EXPECT_FALSE(factory);
  EXPECT_EQ(tried(), (Lines{"test-p1", "test-p5", "test-p10"}));
  EXPECT_EQ(lines(), (Lines{
                         R"(level=trace msg="auto detecting player type")",
                         R"(level=warning msg="auto detecting player type failed")",
                     }));
}

TEST_F(RegistryTest, AutoAndEmptyBuildTheDetectedTypeAndLogIt) {
  for (const std::string type : {"auto", ""}) {
    SCOPED_TRACE(type);
    forgetLines();
    present({"test-p5", "test-p10"});
    const auto got = New({type, "music.local", ""});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ((*got)->Type(), "test-p5");
    EXPECT_EQ((*got)->Name(), "music.local");
    EXPECT_EQ(lines(), (Lines{
                           "level=trace msg=\"create new player\" type=" + type,
                           "level=trace msg=\"create new player instance\" type=" + type,
                           R"(level=trace msg="auto detecting player type")",
                           R"(level=debug msg="auto detected player type" type=test-p5)",
                           R"(level=trace msg="store player instance" type=test-p5)",
                       }));
  }
}

TEST_F(RegistryTest, AutoWithoutADetectedTypeFailsWithNotRegistered) {
  for (const std::string type : {"auto", ""}) {
    SCOPED_TRACE(type);
    forgetLines();
    const auto got = New({type, "", ""});
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(platform::is(got.error(), notRegistered()));
    EXPECT_EQ(got.error().message(), "player not registered");
    EXPECT_EQ(lines(), (Lines{
                           "level=trace msg=\"create new player\" type=" + type,
                           "level=trace msg=\"create new player instance\" type=" + type,
                           R"(level=trace msg="auto detecting player type")",
                           R"(level=warning msg="auto detecting player type failed")",
                           "level=warning msg=\"player instance failed\" error=\"player not "
                           "registered\" type=" +
                               type,
                       }));
  }
}

TEST_F(RegistryTest, RegistrationIsLoggedBelowTheDefaultLevel) {
  // A new name at each run, as a name can be registered only once per process.
  static int runs = 0;
  const std::string name = "test-logged-" + std::to_string(++runs);
  Register(name, makerOf(name), nullptr, 0);
  EXPECT_EQ(lines(), (Lines{"level=debug msg=\"register player type\" type=" + name}));
}

TEST_F(RegistryTest, ConcurrentLookupsAgree) {
  platform::log::setLevel(platform::log::Level::info);
  present({"test-p10"});
  std::vector<std::thread> threads;
  std::vector<std::string> types(8);
  for (std::size_t i = 0; i < types.size(); ++i) {
    threads.emplace_back([&types, i] {
      for (int n = 0; n < 50; ++n) {
        const auto got = New({i % 2 == 0 ? "auto" : "test-plain", "", ""});
        types[i] = got ? (*got)->Type() : got.error().message();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i], i % 2 == 0 ? "test-p10" : "test-plain");
  }
}

using RegistryDeathTest = RegistryTest;

TEST_F(RegistryDeathTest, ANameRegisteredTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // "auto" and "" are taken by the registry itself before any test runs.
  EXPECT_DEATH(Register("auto", makerOf("x"), nullptr, 0),
               R"(^player type "auto" already registered)");
  EXPECT_DEATH(Register("", makerOf("x"), nullptr, 0), R"(^player type "" already registered)");
  EXPECT_DEATH(Register("test-p1", makerOf("x"), nullptr, 3),
               R"(^player type "test-p1" already registered)");
}

}  // namespace
}  // namespace ostrel::player
