#include "ostrel/hardware/display/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostrel/hardware/display/block_for_test.h"
#include "ostrel/hardware/display/rotation.h"
#include "ostrel/hardware/fake_host_for_test.h"
#include "platform/text/integer.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

using platform::text::invalidSyntax;
using platform::text::outOfRange;

using testing::block;

TEST(ParseSizeTest, FillsWhatIsLeftOutFromTheDefaults) {
  const struct {
    std::string text;
    int width, height;
  } cases[] = {
      {"", 128, 64},     {"128x32", 128, 32},
      {"x32", 128, 32},  {"96x", 96, 64},
      {"-8x64", -8, 64}, {"+96x+16", 96, 16},
      {"0x0", 0, 0},     {"-2147483648x2147483647", -2147483648, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto size = ParseSize(c.text, 128, 64);
    ASSERT_TRUE(size) << size.error().message();
    EXPECT_EQ(size->X, c.width);
    EXPECT_EQ(size->Y, c.height);
  }
}

TEST(ParseSizeTest, RejectsWhatIsNoSizeWithTheFirstFault) {
  const struct {
    std::string text;
    std::string error;
    const platform::Error* cause;
  } cases[] = {
      {"128X64", "incorrect size specifier \"128X64\": expected `widthxheight`", nullptr},
      {"128", "incorrect size specifier \"128\": expected `widthxheight`", nullptr},
      {"x", R"(strconv.ParseInt: parsing "": invalid syntax)", &invalidSyntax()},
      {" 128x64", R"(strconv.ParseInt: parsing " 128": invalid syntax)", &invalidSyntax()},
      {"128x64x2", R"(strconv.ParseInt: parsing "64x2": invalid syntax)", &invalidSyntax()},
      {"128px64", R"(strconv.ParseInt: parsing "128p": invalid syntax)", &invalidSyntax()},
      {"+x64", R"(strconv.ParseInt: parsing "+": invalid syntax)", &invalidSyntax()},
      {"1_28x64", R"(strconv.ParseInt: parsing "1_28": invalid syntax)", &invalidSyntax()},
      // The width is read first, and each part stops at its first fault from the left.
      {"axb", R"(strconv.ParseInt: parsing "a": invalid syntax)", &invalidSyntax()},
      {"2147483648x8", R"(strconv.ParseInt: parsing "2147483648": value out of range)",
       &outOfRange()},
      {"8x-2147483649", R"(strconv.ParseInt: parsing "-2147483649": value out of range)",
       &outOfRange()},
      {"99999999999ax8", R"(strconv.ParseInt: parsing "99999999999a": value out of range)",
       &outOfRange()},
      {"2147483648ax8", R"(strconv.ParseInt: parsing "2147483648a": invalid syntax)",
       &invalidSyntax()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto size = ParseSize(c.text, 128, 64);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().message(), c.error);
    if (c.cause != nullptr) {
      EXPECT_TRUE(platform::is(size.error(), *c.cause));
    }
  }
}

TEST(RotationTest, ParsesEveryAcceptedTextWhateverItsCase) {
  const struct {
    std::string text;
    Rotation want;
  } cases[] = {
      {"", Rotation::None},          {"no", Rotation::None},   {"None", Rotation::None},
      {"90", Rotation::R90},         {"cw", Rotation::R90},    {"RIGHT", Rotation::R90},
      {"r\u0130ght", Rotation::R90},  // capital I with dot above lower-cases to a plain i
      {"180", Rotation::R180},       {"Flip", Rotation::R180}, {"270", Rotation::R270},
      {"ccw", Rotation::R270},       {"Left", Rotation::R270},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = ParseRotation(c.text);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.want);
  }
  for (const std::string text : {"45", " 90", "90\u00B0", "counterclockwise", "nONE\n"}) {
    const auto r = ParseRotation(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message(), "invalid rotation " + platform::text::quote(text));
  }
}

TEST(RotationTest, PrintsDegreesWithTheDegreeSign) {
  EXPECT_EQ(String(Rotation::None), "none");
  EXPECT_EQ(String(Rotation::R90), "90\xC2\xB0");
  EXPECT_EQ(String(Rotation::R180), "180\xC2\xB0");
  EXPECT_EQ(String(Rotation::R270), "270\xC2\xB0");
  EXPECT_EQ(String(static_cast<Rotation>(4)), "invalid");
  EXPECT_EQ(String(static_cast<Rotation>(7)), "invalid");
}

class ParseOptionsTest : public ::testing::Test {
 protected:
  hardware::testing::FakeBoard board_;
};

TEST_F(ParseOptionsTest, FlipMirrorsBothWaysAndRotationLeavesBothAlone) {
  const auto flipped =
      ParseOptions(block({{"size", "96x16"}, {"bl", "GPIO24"}, {"flip", "true"}}), 128, 64);
  ASSERT_TRUE(flipped) << flipped.error().message();
  EXPECT_EQ(flipped->W, 96);
  EXPECT_EQ(flipped->H, 16);
  EXPECT_TRUE(flipped->Flip);
  EXPECT_TRUE(flipped->Mirror);
  EXPECT_EQ(flipped->Backlight, board_.dc.get());
  EXPECT_FALSE(flipped->Sequential);
  EXPECT_FALSE(flipped->SwapTopBottom);

  // The block's own Mirror has no key and is never read; turning by 180° is the driver's job.
  config::DisplayConfig mirrored = block({{"rotate", "180"}});
  mirrored.Mirror = true;
  const auto turned = ParseOptions(mirrored, 128, 64);
  ASSERT_TRUE(turned) << turned.error().message();
  EXPECT_EQ(turned->W, 128);
  EXPECT_EQ(turned->H, 64);
  EXPECT_EQ(turned->Rotate, Rotation::R180);
  EXPECT_FALSE(turned->Flip);
  EXPECT_FALSE(turned->Mirror);
  EXPECT_EQ(turned->Backlight, nullptr);
}

TEST_F(ParseOptionsTest, ContrastAndOffsetStayUnsetWhileAbsent) {
  const auto absent = ParseOptions(block({}), 128, 64);
  ASSERT_TRUE(absent) << absent.error().message();
  EXPECT_EQ(absent->Contrast, std::nullopt);
  EXPECT_EQ(absent->Offset, std::nullopt);
  for (const int level : {0, 255}) {
    const auto set = ParseOptions(block({{"contrast", std::to_string(level)}}), 128, 64);
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_EQ(set->Contrast, level);
  }
  // Whatever the offset, it is the chip's to judge.
  const auto offset = ParseOptions(block({{"offset", "-3"}}), 128, 64);
  ASSERT_TRUE(offset) << offset.error().message();
  EXPECT_EQ(offset->Offset, -3);
}

TEST_F(ParseOptionsTest, StopsAtTheFirstBadSettingInOrder) {
  const struct {
    config::DisplayConfig block;
    std::string error;
  } cases[] = {
      {block({{"size", "big"}, {"bl", "GPIO99"}, {"rotate", "45"}}),
       "incorrect size specifier \"big\": expected `widthxheight`"},
      {block({{"bl", "GPIO99"}, {"rotate", "45"}}), R"(invalid rotation "45")"},
      {block({{"bl", "GPIO99"}}), R"(invalid pin "GPIO99")"},
      {block({{"bl", "gpio24"}}), R"(invalid pin "gpio24")"},
      {block({{"bl", "GPIO99"}, {"contrast", "256"}}), R"(invalid pin "GPIO99")"},
      {block({{"contrast", "256"}}), "invalid contrast 256: expected 0 to 255"},
      {block({{"contrast", "-1"}}), "invalid contrast -1: expected 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto got = ParseOptions(c.block, 128, 64);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
  }
}

}  // namespace
}  // namespace ostrel::hardware::display
