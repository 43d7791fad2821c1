// The optional `screens` block: what each panel shows while the player is connected.
#include <gtest/gtest.h>

#include <string>

#include "ostrel/config/config.h"
#include "ostrel/config/load.h"
#include "ostrel/config/minimal_file_for_test.h"

namespace ostrel::config {
namespace {

// The smallest valid file with a `screens` block after it, from line 26.
std::string withScreens(const std::string& screens) {
  return testing::minimalFile() + screens;
}

TEST(Screens, TheBlockIsOptionalAndEachPanelMayBeLeftOut) {
  const struct {
    const char* name;
    std::string block;
    std::optional<Screens> want;
  } cases[] = {
      {"no block", "", std::nullopt},
      {"both panels", "screens {\n  left  = \"track\"\n  right = \"spectrum\"\n}\n",
       Screens{"track", "spectrum"}},
      {"the left alone", "screens {\n  left = \"clock\"\n}\n", Screens{"clock", ""}},
      {"the right alone", "screens {\n  right = \"blank\"\n}\n", Screens{"", "blank"}},
      {"an empty block", "screens {\n}\n", Screens{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(withScreens(c.block), "f");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->Screens, c.want);
  }
  // Without the block everything else reads as before.
  auto plain = Decode(withScreens(""), "f");
  auto with = Decode(withScreens("screens {\n  left = \"track\"\n}\n"), "f");
  ASSERT_TRUE(plain && with);
  with->Screens.reset();
  EXPECT_EQ(*plain, *with);
}

TEST(Screens, UnknownValuesAndSecondBlocksAreReportedWhereTheyStand) {
  const std::string accepted = "it must be \"track\", \"spectrum\", \"clock\" or \"blank\".";
  const struct {
    const char* name;
    std::string block;
    std::string want;
  } cases[] = {
      {"a misspelt screen", "screens {\n  left = \"spectra\"\n}\n",
       "f:27,10-19: Unsupported value; The value \"spectra\" is not expected here; " + accepted +
           " Did you mean \"spectrum\"?"},
      {"letter case counts", "screens {\n  right = \"Clock\"\n}\n",
       "f:27,11-18: Unsupported value; The value \"Clock\" is not expected here; " + accepted +
           " Did you mean \"clock\"?"},
      {"nothing close", "screens {\n  left = \"cover art\"\n}\n",
       "f:27,10-21: Unsupported value; The value \"cover art\" is not expected here; " + accepted},
      {"a number", "screens {\n  left = 1\n}\n",
       "f:27,10-11: Unsupported value; The value \"1\" is not expected here; " + accepted},
      {"a second block", "screens {\n  left = \"track\"\n}\nscreens {\n  right = \"clock\"\n}\n",
       "f:29,1-8: Duplicate screens block; Only one screens block is allowed. Another was "
       "defined at f:26,1-8."},
      {"an unknown panel", "screens {\n  centre = \"track\"\n}\n",
       "f:27,3-9: Unsupported argument; An argument named \"centre\" is not expected here."},
      {"a label", "screens \"oled\" {\n  left = \"track\"\n}\n",
       "f:26,9-15: Extraneous label for screens; No labels are expected for screens blocks."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Decode(withScreens(c.block), "f");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), c.want);
  }
}

}  // namespace
}  // namespace ostrel::config
