#include "ostrel/hardware/hardware.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/hardware/fake_host_for_test.h"
#include "platform/text/quote.h"

namespace ostrel::hardware {
namespace {

TEST(PinNotFoundTest, NamesTheRoleWhenThereIsOne) {
  EXPECT_EQ((PinNotFound{"", "GPIO99"}.Error()), R"(invalid pin "GPIO99")");
  EXPECT_EQ((PinNotFound{"reset", ""}.Error()), R"(invalid reset pin "")");
  EXPECT_EQ((PinNotFound{"dc", "P1 \"22\""}.Error()), R"(invalid dc pin "P1 \"22\"")");

  const platform::Error err = pinNotFoundError({"dc", "GPIO7"});
  EXPECT_EQ(err.message(), R"(invalid dc pin "GPIO7")");
  const PinNotFound* detail = err.as<PinNotFound>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Alias, "dc");
  EXPECT_EQ(detail->Name, "GPIO7");
}

TEST(LookupPinTest, FindsPinsByExactNameOnly) {
  testing::FakeBoard board;
  for (const std::string name : {"GPIO24", "24"}) {
    const auto pin = LookupPin(name);
    ASSERT_TRUE(pin) << name;
    EXPECT_EQ(*pin, board.dc.get());
  }

  for (const std::string name : {"", "gpio24", "GPIO24 ", "GPIO99", "024"}) {
    SCOPED_TRACE(name);
    const auto pin = LookupPin(name);
    ASSERT_FALSE(pin);
    EXPECT_EQ(pin.error().message(), "invalid pin " + platform::text::quote(name));
    const PinNotFound* detail = pin.error().as<PinNotFound>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Alias, "");
    EXPECT_EQ(detail->Name, name);
  }
}

}  // namespace
}  // namespace ostrel::hardware
