#include "ostrel/controller/screen_panel.h"
#include "ostrel/hardware/display/recording_conn_for_test.h"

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

using hardware::display::testing::BusRecord;
using hardware::display::testing::RecordingConn;
using hardware::display::testing::Transfer;

// A page-positioning command (B0+page, then the column's two nibbles) with the data after it.
struct Write {
  int page = -1;
  int column = -1;
  std::vector<std::uint8_t> data;
};

// The page writes of what the chip received, in order.
std::vector<Write> pageWrites(const std::vector<Transfer>& transfers) {
  std::vector<Write> writes;
  for (const auto& [command, bytes] : transfers) {
    if (command && bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0) {
      writes.push_back({bytes[0] & 0x0F, bytes[1] | ((bytes[2] & 0x0F) << 4), {}});
    } else if (!command && !writes.empty()) {
      writes.back().data = bytes;
    }
  }
  return writes;
}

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
    // As the controller leaves it: in inverse display, where a clear bit of the data is lit.
    ASSERT_TRUE(display_->Fill(pixel::Monochrome{1}));
    bus_ = BusRecord{};
    panel_ = std::make_unique<ScreenPanel>(*display_, std::make_unique<Dots>(dots_));
  }

  platform::Status show() { return panel_->Show(ScreenPanel::Clock::now()); }
  std::vector<Write> sent() { return pageWrites(std::exchange(bus_.transfers, {})); }

  BusRecord bus_;
  std::vector<Point> dots_;
  std::unique_ptr<hardware::display::PagePanel> display_;
  std::unique_ptr<ScreenPanel> panel_;
};

TEST_F(ScreenPanelTest, TheFirstFrameGoesWholeAndInvertedThenNothingUnchanged) {
  dots_ = {{5, 10}};
  ASSERT_TRUE(show());
  const std::vector<Write> first = sent();
  ASSERT_EQ(first.size(), 8U);
  for (const Write& w : first) {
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
  const std::vector<Write> writes = sent();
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
  const std::vector<Write> writes = sent();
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
  const std::vector<Write> writes = sent();
  const auto covers = [&](int page, int column) {
    return std::ranges::any_of(writes, [&](const Write& w) {
      return w.page == page && w.column <= column &&
             column < w.column + static_cast<int>(w.data.size());
    });
  };
  EXPECT_TRUE(covers(0, 0));
  EXPECT_TRUE(covers(7, 127));
}

}  // namespace
}  // namespace ostrel::controller
