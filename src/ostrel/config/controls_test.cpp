// The optional `controls` block: what the encoder of the `input` block does.
#include <gtest/gtest.h>

#include <string>

#include "ostrel/config/config.h"
#include "ostrel/config/load.h"
#include "ostrel/config/minimal_file_for_test.h"

namespace ostrel::config {
namespace {

// The smallest valid file with a `controls` block after it, from line 26.
std::string withControls(const std::string& controls) {
  return testing::minimalFile() + controls;
}

TEST(Controls, TheBlockIsOptionalAndEachValueHasADefault) {
  const struct {
    const char* name;
    std::string block;
    std::optional<Controls> want;
  } cases[] = {
      {"no block", "", std::nullopt},
      {"an empty block", "controls {\n}\n", Controls{"volume", "toggle", 2}},
      {"everything", "controls {\n  turn = \"track\"\n  press = \"stop\"\n  step = 5\n}\n",
       Controls{"track", "stop", 5}},
      {"nothing to do", "controls {\n  turn = \"none\"\n  press = \"none\"\n}\n",
       Controls{"none", "none", 2}},
      {"the bounds of a step", "controls {\n  step = 100\n}\n", Controls{"volume", "toggle", 100}},
      {"a step as text", "controls {\n  step = \"1\"\n}\n", Controls{"volume", "toggle", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(withControls(c.block), "f");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->Controls, c.want);
  }
  // Without the block everything else reads as before.
  auto plain = Decode(withControls(""), "f");
  auto with = Decode(withControls("controls {\n  step = 3\n}\n"), "f");
  ASSERT_TRUE(plain && with);
  with->Controls.reset();
  EXPECT_EQ(*plain, *with);
}

TEST(Controls, UnknownValuesAndStepsOutOfRangeAreReportedWhereTheyStand) {
  const std::string turns = "it must be \"volume\", \"track\" or \"none\".";
  const std::string presses = "it must be \"toggle\", \"next\", \"stop\" or \"none\".";
  const std::string steps = "Unsuitable value: value must be a whole number, between 1 and 100";
  const struct {
    const char* name;
    std::string block;
    std::string want;
  } cases[] = {
      {"a misspelt turn", "controls {\n  turn = \"volum\"\n}\n",
       "f:27,10-17: Unsupported value; The value \"volum\" is not expected here; " + turns +
           " Did you mean \"volume\"?"},
      {"a press of another program", "controls {\n  press = \"mute\"\n}\n",
       "f:27,11-17: Unsupported value; The value \"mute\" is not expected here; " + presses},
      {"no step", "controls {\n  step = 0\n}\n", "f:27,10-11: Unsuitable value type; " + steps},
      {"a step past the top", "controls {\n  step = 101\n}\n",
       "f:27,10-13: Unsuitable value type; " + steps},
      {"a step down", "controls {\n  step = -2\n}\n",
       "f:27,10-11: Unsuitable value type; " + steps},
      {"a fraction", "controls {\n  step = 1.5\n}\n",
       "f:27,10-13: Unsuitable value type; Unsuitable value: value must be a whole number, "
       "between -2147483648 and 2147483647"},
      {"an unknown key", "controls {\n  stpe = 2\n}\n",
       "f:27,3-7: Unsupported argument; An argument named \"stpe\" is not expected here. Did you "
       "mean \"step\"?"},
      {"a second block", "controls {\n}\ncontrols {\n}\n",
       "f:28,1-9: Duplicate controls block; Only one controls block is allowed. Another was "
       "defined at f:26,1-9."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(withControls(c.block), "f");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), c.want);
  }
}

}  // namespace
}  // namespace ostrel::config
