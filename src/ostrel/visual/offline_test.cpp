#include "ostrel/visual/offline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "platform/raster/raster.h"

namespace ostrel::visual {
namespace {

using platform::raster::Point;

// What one panel's chip received: the display-data bytes in the order sent, and how many
// transfers of any kind. Fails every transfer while `failing` is set.
struct Bus {
  std::vector<std::uint8_t> data;
  int transfers = 0;
  std::optional<platform::Error> failing;
};

class RecordingConn final : public hardware::display::Conn {
 public:
  explicit RecordingConn(Bus& bus) : bus_(bus) {}
  platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) override {
    if (bus_.failing) return platform::fail(*bus_.failing);
    ++bus_.transfers;
    if (!command) bus_.data.insert(bus_.data.end(), bytes.begin(), bytes.end());
    return {};
  }

 private:
  Bus& bus_;
};

// The lit pixels of panel memory laid out page by page, `width` columns a page.
std::vector<Point> lit(const std::vector<std::uint8_t>& memory, int width) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < memory.size(); ++i) {
    const int column = static_cast<int>(i % static_cast<std::size_t>(width));
    const int page = static_cast<int>(i / static_cast<std::size_t>(width));
    for (int bit = 0; bit < 8; ++bit) {
      if ((memory[i] >> bit) & 1) out.push_back({column, page * 8 + bit});
    }
  }
  return out;
}

class OfflineTest : public ::testing::Test {
 protected:
  // A real SSD1306 panel of w × h on `bus`, its initialisation forgotten.
  static std::unique_ptr<hardware::display::ssd1306::Display> panel(Bus& bus, int w, int h) {
    hardware::display::Options options;
    options.W = w;
    options.H = h;
    auto made =
        hardware::display::ssd1306::newDisplay(std::make_unique<RecordingConn>(bus), options);
    EXPECT_TRUE(made.has_value());
    bus = Bus{};
    return made ? std::move(*made) : nullptr;
  }

  Bus leftBus_;
  Bus rightBus_;
};

TEST_F(OfflineTest, DrawsTheWordOnBothPanelsOnceAndThenSendsNothing) {
  const auto left = panel(leftBus_, 128, 64);
  const auto right = panel(rightBus_, 128, 64);
  ASSERT_TRUE(left && right);
  Offline screen = NewOffline(platform::text::Time::now(), *left, *right, nullptr);

  ASSERT_TRUE(screen.Render());
  ASSERT_EQ(leftBus_.data.size(), 1024u);  // the whole screen
  EXPECT_EQ(rightBus_.data, leftBus_.data);

  // The glyphs of "Offline!" stand in rows 23 to 31, each of the eight characters in its own
  // cell of six columns with one blank column between cells.
  const std::vector<Point> pixels = lit(leftBus_.data, 128);
  ASSERT_FALSE(pixels.empty());
  bool cellLit[8] = {};
  for (const Point& p : pixels) {
    EXPECT_GE(p.Y, 23);
    EXPECT_LE(p.Y, 31);
    ASSERT_LT(p.X, 55);
    EXPECT_NE(p.X % 7, 6) << "pixel between cells at column " << p.X;
    cellLit[p.X / 7] = true;
  }
  for (int cell = 0; cell < 8; ++cell) EXPECT_TRUE(cellLit[cell]) << "cell " << cell;

  leftBus_ = Bus{};
  rightBus_ = Bus{};
  ASSERT_TRUE(screen.Render());
  EXPECT_EQ(leftBus_.transfers, 0);
  EXPECT_EQ(rightBus_.transfers, 0);
}

TEST_F(OfflineTest, AShorterRightPanelShowsTheTopOfTheLeftPicture) {
  const auto left = panel(leftBus_, 128, 64);
  const auto right = panel(rightBus_, 128, 32);
  ASSERT_TRUE(left && right);
  Offline screen = NewOffline(platform::text::Time::now(), *left, *right, nullptr);

  ASSERT_TRUE(screen.Render());
  ASSERT_EQ(leftBus_.data.size(), 1024u);
  ASSERT_EQ(rightBus_.data.size(), 512u);
  // The top four pages of the left picture hold the whole word.
  const std::vector<std::uint8_t> top(leftBus_.data.begin(), leftBus_.data.begin() + 512);
  EXPECT_EQ(rightBus_.data, top);
  EXPECT_EQ(lit(rightBus_.data, 128).size(), lit(leftBus_.data, 128).size());
}

TEST_F(OfflineTest, ALeftFailureIsReturnedAndTheRightPanelIsLeftAlone) {
  const auto left = panel(leftBus_, 128, 64);
  const auto right = panel(rightBus_, 128, 64);
  ASSERT_TRUE(left && right);
  Offline screen = NewOffline(platform::text::Time::now(), *left, *right, nullptr);

  const platform::Error nack("i2c: no device at 0x3c");
  leftBus_.failing = nack;
  const platform::Status rendered = screen.Render();
  ASSERT_FALSE(rendered);
  EXPECT_TRUE(rendered.error().same(nack));
  EXPECT_EQ(rightBus_.transfers, 0);
}

}  // namespace
}  // namespace ostrel::visual
