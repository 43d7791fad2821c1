#include "ostrel/pixel/pixel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ostrel::pixel {
namespace {

constexpr Color kWhite{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
constexpr Color kBlack{0, 0, 0, 0xFFFF};

struct GrayCase {
  const char* name;
  Color c;
  std::uint8_t bits;
  std::uint16_t want;
};

TEST(ToGrayBits, TakesTheTopBitsOfTheLuminance) {
  const GrayCase cases[] = {
      {"grey 0x8000", {0x8000, 0x8000, 0x8000, 0xFFFF}, 1, 1},
      {"grey 0x7FFF", {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}, 1, 0},
      {"white", kWhite, 1, 1},
      {"black", kBlack, 1, 0},
      {"green", {0, 0xFFFF, 0, 0xFFFF}, 1, 1},
      {"red", {0xFFFF, 0, 0, 0xFFFF}, 1, 0},
      {"blue", {0, 0, 0xFFFF, 0xFFFF}, 1, 0},
      {"yellow", {0xFFFF, 0xFFFF, 0, 0xFFFF}, 1, 1},
      {"cyan", {0, 0xFFFF, 0xFFFF, 0xFFFF}, 1, 1},
      {"magenta", {0xFFFF, 0, 0xFFFF, 0xFFFF}, 1, 0},
      {"alpha is ignored", {0xFFFF, 0xFFFF, 0xFFFF, 0}, 1, 1},
      {"no bits of white", kWhite, 0, 0},
      {"no bits of grey", {0x9000, 0x9000, 0x9000, 0xFFFF}, 0, 0},
      {"two bits", {0x8000, 0x8000, 0x8000, 0xFFFF}, 2, 2},
      {"eight bits of white", kWhite, 8, 0xFF},
      {"eight bits of red", {0xFFFF, 0, 0, 0xFFFF}, 8, 76},
      {"sixteen bits of white", kWhite, 16, 0xFFFF},
      {"sixteen bits of grey", {0x1234, 0x1234, 0x1234, 0xFFFF}, 16, 0x1234},
      {"seventeen bits count as sixteen", {0x1234, 0x1234, 0x1234, 0xFFFF}, 17, 0x1234},
      {"255 bits count as sixteen", kWhite, 255, 0xFFFF},
  };
  for (const GrayCase& c : cases) {
    EXPECT_EQ(ToGrayBits(c.c, c.bits), c.want) << c.name;
  }
}

TEST(Monochrome, OffIsTransparentBlackAndAnyOtherValueOpaqueWhite) {
  EXPECT_EQ(Monochrome{0}.RGBA(), (Color{0, 0, 0, 0}));
  EXPECT_EQ(Monochrome{1}.RGBA(), kWhite);
  EXPECT_EQ(Monochrome{255}.RGBA(), kWhite);
  EXPECT_EQ(ToGrayBits(Monochrome{0}, 1), 0);
  EXPECT_EQ(ToGrayBits(Monochrome{1}, 1), 1);
  EXPECT_EQ(ToGrayBits(Monochrome{255}, 1), 1);
}

TEST(MonochromeModel, ConvertsByLuminance) {
  const platform::raster::ColorModel& model = monochromeModel();
  EXPECT_EQ(model.Convert({0x8000, 0x8000, 0x8000, 0xFFFF}), Monochrome{1}.RGBA());
  EXPECT_EQ(model.Convert({0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}), Monochrome{0}.RGBA());
  EXPECT_EQ(model.Convert({0xFFFF, 0, 0xFFFF, 0xFFFF}), Monochrome{0}.RGBA());
}

}  // namespace
}  // namespace ostrel::pixel
