#include "platform/host/virtual/glass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform::host::virt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An irregular pattern over the whole memory, with no symmetry a wrong mapping could hide in.
bool patternBit(int column, int row) {
  const auto h =
      static_cast<std::uint32_t>(column) * 73856093U ^ static_cast<std::uint32_t>(row) * 19349663U;
  return ((h >> 7) & 1U) != 0;
}

std::uint8_t patternByte(int page, int column) {
  std::uint8_t b = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (patternBit(column, page * 8 + bit)) b = static_cast<std::uint8_t>(b | (1U << bit));
  }
  return b;
}

// Fills all 8 pages × 128 columns with the pattern and leaves the addressing as at power-on.
void fillMemoryWithPattern(Panel& panel) {
  panel.write(Bytes{0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07}, false);
  Bytes all;
  for (int p = 0; p < Panel::kPages; ++p) {
    for (int c = 0; c < Panel::kColumns; ++c) all.push_back(patternByte(p, c));
  }
  panel.write(all, true);
  panel.write(Bytes{0x20, 0x02}, false);
}

struct Setup {
  int width = 128;
  int height = 64;
  std::uint8_t segment = 0xA1;
  std::uint8_t com = 0xC8;
  std::uint8_t pins = 0x12;
};

// The set-up sequence the system's SSD1306 driver sends, for a panel of the given size and
// orientation bytes.
Bytes driverSetup(const Setup& s) {
  return {0xAE,
          0xD3,
          0x00,
          0x40,
          s.segment,
          s.com,
          0xDA,
          s.pins,
          0x81,
          0xFF,
          0xA4,
          0xA6,
          0xD5,
          0xF0,
          0x8D,
          0x14,
          0xD9,
          0xF1,
          0xDB,
          0x40,
          0x2E,
          0xA8,
          static_cast<std::uint8_t>(s.height - 1),
          0x20,
          0x00,
          0x21,
          0x00,
          static_cast<std::uint8_t>(s.width - 1),
          0x22,
          0x00,
          static_cast<std::uint8_t>(s.height / 8 - 1),
          0xAF};
}

// Where a glass pixel (x, y) takes its bit from: a memory (column, row), or nothing (dark).
using Source = std::function<std::optional<std::pair<int, int>>(int x, int y)>;

// Checks the picture's size and every pixel against the pattern seen through `source`.
void expectPicture(const Picture& p, int width, int height, const Source& source) {
  ASSERT_EQ(p.width(), width);
  ASSERT_EQ(p.height(), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto from = source(x, y);
      const bool want = from && patternBit(from->first, from->second);
      ASSERT_EQ(p.lit(x, y), want) << "at (" << x << ", " << y << ")\n" << p.text();
    }
  }
}

TEST(GlassTest, DriverSetupAndPageTransfersShowTheFrameUpright) {
  // The set-up, then each page positioned with B0|p and the column nibbles, as the driver
  // sends a full frame.
  Panel panel;
  panel.write(driverSetup({}), false);
  for (int p = 0; p < Panel::kPages; ++p) {
    panel.write(Bytes{static_cast<std::uint8_t>(0xB0 | p), 0x00, 0x10}, false);
    Bytes row;
    for (int c = 0; c < Panel::kColumns; ++c) row.push_back(patternByte(p, c));
    panel.write(row, true);
  }
  expectPicture(visiblePicture(panel), 128, 64, [](int x, int y) { return std::pair(x, y); });
}

struct OrientationCase {
  const char* name;
  Setup setup;
  Source source;
};

class OrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, GlassShowsMemoryAsTheModuleWiresIt) {
  const OrientationCase& c = GetParam();
  Panel panel;
  fillMemoryWithPattern(panel);
  panel.write(driverSetup(c.setup), false);
  expectPicture(visiblePicture(panel), c.setup.width, c.setup.height, c.source);
}

using P = std::optional<std::pair<int, int>>;

INSTANTIATE_TEST_SUITE_P(
    Modules, OrientationTest,
    testing::Values(OrientationCase{"a1_c8_upright",
                                    {},
                                    [](int x, int y) -> P {
                                      return {{x, y}};
                                    }},
                    OrientationCase{"a0_mirrors",
                                    {.segment = 0xA0},
                                    [](int x, int y) -> P {
                                      return {{127 - x, y}};
                                    }},
                    OrientationCase{"c0_flips",
                                    {.com = 0xC0},
                                    [](int x, int y) -> P {
                                      return {{x, 63 - y}};
                                    }},
                    OrientationCase{"a0_c0_turns_half_way",
                                    {.segment = 0xA0, .com = 0xC0},
                                    [](int x, int y) -> P {
                                      return {{127 - x, 63 - y}};
                                    }},
                    // The sequential layout on a module made for the alternative one interleaves
                    // the halves: rows 0, 32, 1, 33 …
                    OrientationCase{"sequential_on_128x64_interleaves",
                                    {.pins = 0x02},
                                    [](int x, int y) -> P {
                                      return {{x, y % 2 == 0 ? y / 2 : 32 + y / 2}};
                                    }},
                    // The left/right re-map on it swaps neighbouring rows.
                    OrientationCase{"left_right_remap_on_128x64_swaps_row_pairs",
                                    {.pins = 0x32},
                                    [](int x, int y) -> P {
                                      return {{x, y ^ 1}};
                                    }},
                    // Strips are wired for the alternative layout too, so the same set-up
                    // shows them upright whatever their height.
                    OrientationCase{"alternative_128x32_upright",
                                    {.height = 32},
                                    [](int x, int y) -> P {
                                      return {{x, y}};
                                    }},
                    OrientationCase{"alternative_128x32_turned",
                                    {.height = 32, .segment = 0xA0, .com = 0xC0},
                                    [](int x, int y) -> P {
                                      return {{127 - x, 31 - y}};
                                    }},
                    // The sequential layout on such a strip reaches the glass only through the
                    // pads of one side: every other row stays dark and the odd rows show half
                    // of the window, rows 16 to 31 scanned down (C8), 15 to 0 scanned up (C0).
                    OrientationCase{"sequential_on_128x32_lights_odd_rows_only",
                                    {.height = 32, .pins = 0x02},
                                    [](int x, int y) -> P {
                                      if (y % 2 == 0) return std::nullopt;
                                      return {{x, (31 + y) / 2}};
                                    }},
                    OrientationCase{"sequential_on_128x32_scanned_upwards",
                                    {.height = 32, .com = 0xC0, .pins = 0x02},
                                    [](int x, int y) -> P {
                                      if (y % 2 == 0) return std::nullopt;
                                      return {{x, (31 - y) / 2}};
                                    }},
                    OrientationCase{"alternative_96x16_upright",
                                    {.width = 96, .height = 16},
                                    [](int x, int y) -> P {
                                      return {{x, y}};
                                    }},
                    OrientationCase{"alternative_64x48_upright",
                                    {.width = 64, .height = 48},
                                    [](int x, int y) -> P {
                                      return {{x, y}};
                                    }}),
    [](const testing::TestParamInfo<OrientationCase>& param) { return param.param.name; });

struct ScanCase {
  const char* name;
  Setup setup;
  Bytes extra;  // sent after the set-up
  Source source;
};

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, StartLineAndOffsetMoveTheScan) {
  const ScanCase& c = GetParam();
  Panel panel;
  fillMemoryWithPattern(panel);
  panel.write(driverSetup(c.setup), false);
  panel.write(c.extra, false);
  expectPicture(visiblePicture(panel), c.setup.width, c.setup.height, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ScanTest,
    testing::Values(
        // With all 64 rows scanned, start line and offset both scroll with wrap-around.
        ScanCase{"start_line_scrolls",
                 {},
                 {0x44},
                 [](int x, int y) -> P {
                   return {{x, (y + 4) % 64}};
                 }},
        ScanCase{"offset_scrolls_at_full_multiplex",
                 {},
                 {0xD3, 0x04},
                 [](int x, int y) -> P {
                   return {{x, (y + 4) % 64}};
                 }},
        // With fewer rows scanned, the start line brings memory rows beyond the window in…
        ScanCase{"start_line_with_32_rows",
                 {.height = 32},
                 {0x44},
                 [](int x, int y) -> P {
                   return {{x, y + 4}};
                 }},
        // …while the offset moves the scanned rows along the COM lines and leaves the lines
        // it moved away from unscanned.
        ScanCase{"offset_with_32_rows",
                 {.height = 32},
                 {0xD3, 0x04},
                 [](int x, int y) -> P {
                   if (y >= 28) return std::nullopt;
                   return {{x, y + 4}};
                 }},
        ScanCase{"offset_with_32_rows_scanned_upwards",
                 {.height = 32, .com = 0xC0},
                 {0xD3, 0x04},
                 [](int x, int y) -> P {
                   if (y < 4) return std::nullopt;
                   return {{x, 35 - y}};
                 }}),
    [](const testing::TestParamInfo<ScanCase>& param) { return param.param.name; });

TEST(GlassTest, ColumnRangeSetsTheWidthAndTheFirstColumn) {
  struct Case {
    std::uint8_t start, end;
    int width;
    int firstColumn;
  };
  // The second range runs through the end of memory and on from column 0.
  for (const Case c : {Case{0x10, 0x4F, 64, 16}, Case{0x7C, 0x03, 8, 124}}) {
    Panel panel;
    fillMemoryWithPattern(panel);
    panel.write(driverSetup({}), false);
    panel.write(Bytes{0x21, c.start, c.end}, false);
    expectPicture(visiblePicture(panel), c.width, 64, [&](int x, int y) -> P {
      return {{(c.firstColumn + x) % 128, y}};
    });
  }
}

struct ModeCase {
  const char* name;
  Bytes extra;
  std::function<bool(bool memoryBit)> lit;
};

class DisplayModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(DisplayModeTest, ModesDecideWhatLights) {
  const ModeCase& c = GetParam();
  Panel panel;
  fillMemoryWithPattern(panel);
  panel.write(driverSetup({}), false);
  panel.write(c.extra, false);
  const Picture p = visiblePicture(panel);
  ASSERT_EQ(p.width(), 128);
  ASSERT_EQ(p.height(), 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) ASSERT_EQ(p.lit(x, y), c.lit(patternBit(x, y))) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayModeTest,
    testing::Values(
        ModeCase{"normal", {}, [](bool b) { return b; }},
        ModeCase{"inverse", {0xA7}, [](bool b) { return !b; }},
        ModeCase{"inverse_then_normal", {0xA7, 0xA6}, [](bool b) { return b; }},
        ModeCase{"entire_display_on", {0xA5}, [](bool) { return true; }},
        ModeCase{"entire_display_on_wins_over_inverse", {0xA7, 0xA5}, [](bool) { return true; }},
        ModeCase{"entire_display_on_then_memory", {0xA5, 0xA4}, [](bool b) { return b; }},
        ModeCase{"off", {0xAE}, [](bool) { return false; }},
        ModeCase{"off_wins_over_entire_display_on", {0xA5, 0xAE}, [](bool) { return false; }},
        ModeCase{"off_and_on_again", {0xAE, 0xAF}, [](bool b) { return b; }}),
    [](const testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

TEST(GlassTest, PowerOnShowsADark128By64Picture) {
  Panel panel;
  fillMemoryWithPattern(panel);
  const Picture p = visiblePicture(panel);
  EXPECT_EQ(p, Picture(128, 64));
}

}  // namespace
}  // namespace platform::host::virt
