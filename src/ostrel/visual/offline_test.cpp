#include "ostrel/visual/offline.h"
#include "ostrel/hardware/display/recording_conn_for_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/draw.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "ostrel/pixel/pixel.h"
#include "platform/raster/raster.h"

namespace ostrel::visual {
namespace {

using platform::raster::Point;

using hardware::display::testing::BusRecord;
using hardware::display::testing::RecordingConn;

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
  // A real SSD1306 panel of w × h on `bus`, in the inverse display the controller's fill puts
  // it in, its set-up forgotten: a set bit of its display data is dark.
  static std::unique_ptr<hardware::display::PagePanel> panel(BusRecord& bus, int w, int h) {
    hardware::display::Options options;
    options.W = w;
    options.H = h;
    auto made =
        hardware::display::ssd1306::newDisplay(std::make_unique<RecordingConn>(bus), options);
    EXPECT_TRUE(made.has_value());
    if (made) {
      EXPECT_TRUE((*made)->Fill(pixel::Monochrome{1}));
    }
    bus = BusRecord{};
    return made ? std::move(*made) : nullptr;
  }

  BusRecord leftBus_;
  BusRecord rightBus_;
};

TEST_F(OfflineTest, DrawsTheWordOnBothPanelsOnceAndThenSendsNothing) {
  const auto left = panel(leftBus_, 128, 64);
  const auto right = panel(rightBus_, 128, 64);
  ASSERT_TRUE(left && right);
  Offline screen = NewOffline(platform::text::Time::now(), *left, *right, nullptr);

  ASSERT_TRUE(screen.Render());
  ASSERT_EQ(leftBus_.data().size(), 1024u);  // the whole screen
  EXPECT_EQ(rightBus_.data(), leftBus_.data());

  // The glyphs of "Offline!" stand dark in rows 23 to 31, each of the eight characters in its own
  // cell of six columns with one blank column between cells.
  const std::vector<Point> pixels = lit(leftBus_.data(), 128);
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

  leftBus_ = BusRecord{};
  rightBus_ = BusRecord{};
  ASSERT_TRUE(screen.Render());
  EXPECT_TRUE(leftBus_.transfers.empty());
  EXPECT_TRUE(rightBus_.transfers.empty());
}

TEST_F(OfflineTest, AShorterRightPanelShowsTheTopOfTheLeftPicture) {
  const auto left = panel(leftBus_, 128, 64);
  const auto right = panel(rightBus_, 128, 32);
  ASSERT_TRUE(left && right);
  Offline screen = NewOffline(platform::text::Time::now(), *left, *right, nullptr);

  ASSERT_TRUE(screen.Render());
  ASSERT_EQ(leftBus_.data().size(), 1024u);
  ASSERT_EQ(rightBus_.data().size(), 512u);
  // The top four pages of the left picture hold the whole word.
  const std::vector<std::uint8_t> leftData = leftBus_.data();
  const std::vector<std::uint8_t> top(leftData.begin(), leftData.begin() + 512);
  EXPECT_EQ(rightBus_.data(), top);
  EXPECT_EQ(lit(rightBus_.data(), 128).size(), lit(leftBus_.data(), 128).size());
}

// A panel whose size can change between frames, keeping the last picture it was given and
// counting the pictures handed to it; it fails them while `fails` holds an error.
class ResizingDisplay final : public hardware::Display {
 public:
  const platform::raster::ColorModel& ColorModel() const override {
    return pixel::monochromeModel();
  }
  hardware::Rectangle Bounds() const override { return bounds; }
  hardware::Color At(int, int) const override { return {}; }
  void Set(int, int, hardware::Color) override {}
  platform::Status Draw(hardware::Rectangle, const platform::raster::Image& src,
                        hardware::Point) override {
    ++draws;
    if (fails) return platform::fail(*fails);
    const auto* bitmap = dynamic_cast<const pixel::VerticalLSB*>(&src);
    if (bitmap == nullptr) return platform::fail("not a bitmap");
    shown = *bitmap;
    return {};
  }
  platform::Status DrawChanges(const pixel::VerticalLSB& frame) override {
    return Draw(frame.Rect, frame, {0, 0});
  }
  platform::Status Fill(hardware::Color) override { return {}; }
  platform::Status Halt() override { return {}; }
  platform::Status SwitchOn() override { return {}; }
  platform::Status SetContrast(std::uint8_t) override { return {}; }
  std::uint8_t StartContrast() const override { return 0xFF; }
  platform::Status Refresh() override { return {}; }
  hardware::Point Size() const override { return bounds.Max; }
  std::string Type() const override { return "resizing"; }

  hardware::Rectangle bounds = platform::raster::Rect(0, 0, 128, 64);
  pixel::VerticalLSB shown;
  int draws = 0;
  std::optional<platform::Error> fails;
};

TEST(Offline, APanelThatChangesItsSizeGetsTheWordDrawnAnewForIt) {
  ResizingDisplay left;
  ResizingDisplay right;
  Offline screen = NewOffline(platform::text::Time::now(), left, right, nullptr);
  // The word dark on a lit panel.
  const auto word = [](hardware::Rectangle bounds) {
    pixel::VerticalLSB b = pixel::NewVerticalLSB(bounds);
    hardware::display::DrawText(b, 0, 32, "Offline!");
    for (std::uint8_t& byte : b.Pix) byte = static_cast<std::uint8_t>(~byte);
    return b;
  };

  ASSERT_TRUE(screen.Render());
  EXPECT_EQ(left.shown.Rect, left.bounds);
  EXPECT_EQ(left.shown.Pix, word(left.bounds).Pix);

  left.bounds = platform::raster::Rect(0, 0, 48, 40);
  ASSERT_TRUE(screen.Render());
  for (const ResizingDisplay* panel : {&left, &right}) {
    EXPECT_EQ(panel->shown.Rect, left.bounds);
    EXPECT_EQ(panel->shown.Pix, word(left.bounds).Pix);
  }
}

// The picture goes to the panels until both took it, and after that only when something else
// may have drawn on them (Forget) or the left panel's size changed.
TEST(Offline, HandsThePictureOverUntilBothPanelsTookItAndAgainAfterForget) {
  ResizingDisplay left;
  ResizingDisplay right;
  Offline screen = NewOffline(platform::text::Time::now(), left, right, nullptr);
  const auto draws = [&] { return std::pair{left.draws, right.draws}; };

  right.fails = platform::Error("i2c: no device at 0x3d");
  EXPECT_FALSE(screen.Render());
  EXPECT_FALSE(screen.Render());
  EXPECT_EQ(draws(), std::pair(2, 2));

  right.fails.reset();
  ASSERT_TRUE(screen.Render());
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(screen.Render());
  EXPECT_EQ(draws(), std::pair(3, 3));

  screen.Forget();
  ASSERT_TRUE(screen.Render());
  ASSERT_TRUE(screen.Render());
  EXPECT_EQ(draws(), std::pair(4, 4));

  left.bounds = platform::raster::Rect(0, 0, 64, 32);
  ASSERT_TRUE(screen.Render());
  EXPECT_EQ(draws(), std::pair(5, 5));
  EXPECT_EQ(right.shown.Rect, left.bounds);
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
  EXPECT_TRUE(rightBus_.transfers.empty());
}

}  // namespace
}  // namespace ostrel::visual
