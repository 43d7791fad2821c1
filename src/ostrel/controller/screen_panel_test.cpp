#include "ostrel/controller/screen_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"

namespace ostrel::controller {
namespace {

using platform::raster::Point;

// What the chip received: each page-positioning command with the data that followed it.
struct Bus {
  struct Write {
    int page = -1;
    int column = -1;
    std::vector<std::uint8_t> data;
  };
  std::vector<Write> writes;
  std::optional<platform::Error> failing;
};

class RecordingConn final : public hardware::display::Conn {
 public:
  explicit RecordingConn(Bus& bus) : bus_(bus) {}
  platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) override {
    if (bus_.failing) return platform::fail(*bus_.failing);
    if (command && bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0) {
      bus_.writes.push_back({bytes[0] & 0x0F, bytes[1] | ((bytes[2] & 0x0F) << 4), {}});
    } else if (!command && !bus_.writes.empty()) {
      bus_.writes.back().data.assign(bytes.begin(), bytes.end());
    }
    return {};
  }

 private:
  Bus& bus_;
};

// A screen that lights the pixels the test names.
class Dots final : public visual::Screen {
 public:
  explicit Dots(std::vector<Point>& dots) : dots_(dots) {}
  void Update(const player::Status&, Clock::time_point) override {}
  void Render(pixel::VerticalLSB& frame, Clock::time_point) override {
    std::fill(frame.Pix.begin(), frame.Pix.end(), std::uint8_t{0});
    for (const Point& p : dots_) frame.SetBit(p.X, p.Y, true);
  }

 private:
  std::vector<Point>& dots_;
};

class ScreenPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hardware::display::Options options;
    options.W = 128;
    options.H = 64;
    auto made =
        hardware::display::ssd1306::newDisplay(std::make_unique<RecordingConn>(bus_), options);
    ASSERT_TRUE(made.has_value());
    display_ = std::move(*made);
    bus_ = Bus{};
    panel_ = std::make_unique<ScreenPanel>(*display_, std::make_unique<Dots>(dots_));
  }

  platform::Status show() { return panel_->Show(ScreenPanel::Clock::now()); }
  std::vector<Bus::Write> sent() { return std::exchange(bus_.writes, {}); }

  Bus bus_;
  std::vector<Point> dots_;
  std::unique_ptr<hardware::display::ssd1306::Display> display_;
  std::unique_ptr<ScreenPanel> panel_;
};

TEST_F(ScreenPanelTest, TheFirstFrameGoesWholeAndInvertedThenNothingUnchanged) {
  dots_ = {{5, 10}};
  ASSERT_TRUE(show());
  const std::vector<Bus::Write> first = sent();
  ASSERT_EQ(first.size(), 8U);
  for (const Bus::Write& w : first) {
    ASSERT_EQ(w.data.size(), 128U);
    for (std::size_t x = 0; x < 128; ++x) {
      // Under the inverse display a clear bit is lit: only the screen's pixel is clear.
      const std::uint8_t want = w.page == 1 && x == 5 ? 0xFB : 0xFF;
      EXPECT_EQ(w.data[x], want) << "page " << w.page << " column " << x;
    }
  }
  ASSERT_TRUE(show());
  EXPECT_TRUE(sent().empty());
}

TEST_F(ScreenPanelTest, ChangesFarApartGoOverAsSeparateWindows) {
  ASSERT_TRUE(show());
  (void)sent();
  // A change at the top left and one at the bottom right: the pages in between and the columns
  // between the two never go over the bus.
  dots_ = {{3, 2}, {4, 12}, {120, 60}};
  ASSERT_TRUE(show());
  const std::vector<Bus::Write> writes = sent();
  ASSERT_EQ(writes.size(), 3U);
  EXPECT_EQ(writes[0].page, 0);
  EXPECT_EQ(writes[1].page, 1);
  EXPECT_EQ(writes[0].column, 3);
  EXPECT_EQ(writes[0].data.size(), 2U);  // columns 3 and 4
  EXPECT_EQ(writes[2].page, 7);
  EXPECT_EQ(writes[2].column, 120);
  EXPECT_EQ(writes[2].data.size(), 1U);
  EXPECT_EQ(writes[2].data[0], 0xEF);
}

TEST_F(ScreenPanelTest, AfterAnotherPictureTheNextFrameGoesWhole) {
  ASSERT_TRUE(show());
  (void)sent();
  panel_->Forget();
  // Whatever the panel showed meanwhile (here the driver still holds the same frame, so the
  // driver itself finds nothing to send), the panel hands over the whole frame.
  dots_ = {{0, 0}};
  ASSERT_TRUE(show());
  const std::vector<Bus::Write> writes = sent();
  ASSERT_EQ(writes.size(), 1U);
  EXPECT_EQ(writes[0].page, 0);
  EXPECT_EQ(writes[0].data.size(), 1U);
}

TEST_F(ScreenPanelTest, ADisplayErrorIsReturnedAndTheNextFrameGoesWhole) {
  ASSERT_TRUE(show());
  (void)sent();
  dots_ = {{0, 0}};
  bus_.failing = platform::Error("bus gone");
  const platform::Status shown = show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message(), "bus gone");

  // What the failed frame did not bring to the panel goes over with the change that follows:
  // the dot at the top left that was lost, and the new one at the bottom right.
  bus_.failing.reset();
  dots_ = {{0, 0}, {127, 63}};
  ASSERT_TRUE(show());
  const std::vector<Bus::Write> writes = sent();
  const auto covers = [&](int page, int column) {
    return std::ranges::any_of(writes, [&](const Bus::Write& w) {
      return w.page == page && w.column <= column &&
             column < w.column + static_cast<int>(w.data.size());
    });
  };
  EXPECT_TRUE(covers(0, 0));
  EXPECT_TRUE(covers(7, 127));
}

}  // namespace
}  // namespace ostrel::controller
