// The optional `rest` block: when the panels dim and switch off while nothing plays.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ostrel/config/config.h"
#include "ostrel/config/load.h"
#include "ostrel/config/minimal_file_for_test.h"

namespace ostrel::config {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(Rest, TheBlockIsOptionalAndEachStepMayBeLeftOut) {
  struct Case {
    const char* name;
    std::string block;
    std::optional<Rest> want;
  };
  const Case cases[] = {
      {"no block", "", std::nullopt},
      {"every key", "rest {\n  dim = \"2m\"\n  off = \"15m\"\n  shift = true\n}\n",
       Rest{minutes(2), minutes(15), true}},
      {"dim alone", "rest {\n  dim = \"90s\"\n}\n", Rest{seconds(90), {}, false}},
      {"off alone", "rest {\n  off = \"1h\"\n}\n", Rest{{}, minutes(60), false}},
      {"shift alone", "rest {\n  shift = true\n}\n", Rest{{}, {}, true}},
      {"an empty block", "rest {\n}\n", Rest{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(testing::minimalFile() + c.block, "f");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->Rest, c.want);
  }
}

TEST(Rest, MistakesAreReportedWhereTheyStand) {
  const char* const form = "write a number and its unit, as \"90s\", \"2m\" or \"1h30m\".";
  struct Case {
    const char* name;
    std::string block;
    std::string want;
  };
  const Case cases[] = {
      {"a number without a unit", "rest {\n  dim = 120\n}\n",
       "f:27,9-12: Invalid duration; The value \"120\" is not a duration; " + std::string(form)},
      {"a unit the form does not know", "rest {\n  off = \"15 min\"\n}\n",
       "f:27,9-17: Invalid duration; The value \"15 min\" is not a duration; " + std::string(form)},
      {"zero", "rest {\n  dim = \"0s\"\n}\n",
       "f:27,9-13: Invalid duration; The value \"0s\" is not longer than zero; " +
           std::string(form)},
      {"off before dim", "rest {\n  dim = \"15m\"\n  off = \"2m\"\n}\n",
       "f:28,9-13: Invalid rest steps; The panels switch off after they dim: \"off\" (2m0s) must "
       "be longer than \"dim\" (15m0s)."},
      {"off with dim", "rest {\n  dim = \"5m\"\n  off = \"5m\"\n}\n",
       "f:28,9-13: Invalid rest steps; The panels switch off after they dim: \"off\" (5m0s) must "
       "be longer than \"dim\" (5m0s)."},
      {"a second block", "rest {\n}\nrest {\n}\n",
       "f:28,1-5: Duplicate rest block; Only one rest block is allowed. Another was defined at "
       "f:26,1-5."},
      {"a misspelt key", "rest {\n  dimm = \"2m\"\n}\n",
       "f:27,3-7: Unsupported argument; An argument named \"dimm\" is not expected here. Did you "
       "mean \"dim\"?"},
      {"shift as text", "rest {\n  shift = \"yes\"\n}\n",
       "f:27,12-15: Unsuitable value type; Unsuitable value: a bool is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(testing::minimalFile() + c.block, "f");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), c.want);
  }
}

}  // namespace
}  // namespace ostrel::config
