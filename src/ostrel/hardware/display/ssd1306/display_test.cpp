#include "ostrel/hardware/display/ssd1306/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/hardware/display/recording_conn_for_test.h"
#include "ostrel/hardware/display/window.h"
#include "ostrel/hardware/fake_host_for_test.h"
#include "ostrel/pixel/pixel.h"
#include "platform/host/virtual/glass.h"
#include "platform/host/virtual/panel.h"
#include "platform/raster/raster.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

using hardware::testing::hexBytes;
using pixel::Monochrome;
using pixel::NewVerticalLSB;
using pixel::VerticalLSB;
using platform::raster::Rect;
using Transfers = std::vector<std::string>;

using display::testing::BusRecord;
using display::testing::RecordingConn;

// Each transfer as "C <hex>" (commands) or "D <hex>" (display data).
Transfers noted(const BusRecord& bus) {
  Transfers out;
  for (const display::testing::Transfer& t : bus.transfers) {
    out.push_back((t.command ? "C " : "D ") + hexBytes(t.bytes));
  }
  return out;
}

const std::string kInit128x64 =
    "C ae d3 00 40 a1 c8 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 3f 20 00 21 00 7f 22 "
    "00 07 af";

// The initialisation sequence with the byte at each of `changes`' positions replaced.
std::string initWith(std::initializer_list<std::pair<int, std::string>> changes) {
  std::string s = kInit128x64;
  for (const auto& [index, hex] : changes)
    s.replace(2 + 3 * static_cast<std::size_t>(index), 2, hex);
  return s;
}

// A panel's options: its size, and whatever `change` sets besides.
Options panel(int w, int h, void (*change)(Options&) = nullptr) {
  Options o;
  o.W = w;
  o.H = h;
  if (change != nullptr) change(o);
  return o;
}

std::string zeros(int n) {
  return hexBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0));
}

class SSD1306Test : public ::testing::Test {
 protected:
  // A 128 × 64 panel whose initialisation and first (whole-screen) frame of all dark pixels
  // have been sent and forgotten.
  void SetUp() override {
    display_ = open(panel(128, 64));
    ASSERT_NE(display_, nullptr);
    ASSERT_TRUE(display_->Draw(display_->Bounds(), NewVerticalLSB(display_->Bounds()), {0, 0}));
    record_.transfers.clear();
  }

  std::unique_ptr<PagePanel> open(const Options& options) {
    auto made = newDisplay(std::make_unique<RecordingConn>(record_), options);
    if (!made) {
      error_ = made.error();
      return nullptr;
    }
    return std::move(*made);
  }

  // Sends `frame` through the direct path and returns the transfers it made.
  Transfers draw(const VerticalLSB& frame) {
    record_.transfers.clear();
    EXPECT_TRUE(display_->Draw(display_->Bounds(), frame, {0, 0}));
    return noted(record_);
  }

  static VerticalLSB frame(std::initializer_list<platform::raster::Point> lit) {
    VerticalLSB f = NewVerticalLSB(Rect(0, 0, 128, 64));
    for (const auto& p : lit) f.SetBit(p.X, p.Y, true);
    return f;
  }

  // What reaches the panel is also handed to a model of the chip.
  platform::host::virt::Panel panel_;
  BusRecord record_{.received = [this](const display::testing::Transfer& t) {
    panel_.write(t.bytes, !t.command);
  }};
  std::optional<platform::Error> error_;
  std::unique_ptr<PagePanel> display_;
};

TEST_F(SSD1306Test, InitialisesSizeAndOrientationInOneCommandTransfer) {
  const struct {
    Options options;
    std::string init;
  } cases[] = {
      {panel(128, 64), kInit128x64},
      {panel(128, 32), initWith({{22, "1f"}, {30, "03"}})},
      {panel(96, 16), initWith({{22, "0f"}, {27, "5f"}, {30, "01"}})},
      {panel(8, 8), initWith({{22, "07"}, {27, "07"}, {30, "00"}})},
      {panel(128, 64, [](Options& o) { o.Rotate = Rotation::R180; }),
       initWith({{4, "a0"}, {5, "c0"}})},
      {panel(128, 64, [](Options& o) { o.Rotate = Rotation::R90; }), kInit128x64},
      {panel(128, 64, [](Options& o) { o.Rotate = Rotation::R270; }), kInit128x64},
      {panel(128, 64, [](Options& o) { o.Mirror = true; }), initWith({{4, "a0"}})},
      {panel(128, 64, [](Options& o) { o.Flip = true; }), initWith({{5, "c0"}})},
      {panel(128, 64, [](Options& o) { o.Sequential = true; }), initWith({{7, "02"}})},
      {panel(128, 64, [](Options& o) { o.SwapTopBottom = true; }), initWith({{7, "32"}})},
      {panel(128, 64,
             [](Options& o) {
               o.Sequential = true;
               o.SwapTopBottom = true;
             }),
       initWith({{7, "22"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.init);
    record_.transfers.clear();
    const auto display = open(c.options);
    ASSERT_NE(display, nullptr) << error_->message();
    EXPECT_EQ(noted(record_), Transfers{c.init});
    EXPECT_EQ(display->Bounds(), Rect(0, 0, c.options.W, c.options.H));
  }
}

TEST_F(SSD1306Test, RejectsSizesItCannotDriveBeforeSendingAnything) {
  const struct {
    int w, h;
    std::string error;
  } cases[] = {
      {0, 64, "invalid width 0"},     {130, 64, "invalid width 130"},
      {136, 64, "invalid width 136"}, {-8, 64, "invalid width -8"},
      {4, 64, "invalid width 4"},     {128, 12, "invalid height 12"},
      {128, 72, "invalid height 72"}, {128, 0, "invalid height 0"},
      {130, 72, "invalid width 130"},
  };
  record_.transfers.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(open(panel(c.w, c.h)), nullptr);
    EXPECT_EQ(error_->message(), c.error);
  }
  EXPECT_TRUE(record_.transfers.empty());
}

TEST_F(SSD1306Test, AFailedInitialisationLeavesNoDisplay) {
  const platform::Error nack("i2c: no device at 0x3c");
  record_.failing = nack;
  EXPECT_EQ(open(panel(128, 64)), nullptr);
  EXPECT_TRUE(error_->same(nack));
}

TEST_F(SSD1306Test, TheFirstDrawSendsEveryPageEvenWhenDark) {
  const auto fresh = open(panel(128, 32));
  ASSERT_NE(fresh, nullptr);
  record_.transfers.clear();
  const VerticalLSB dark = NewVerticalLSB(fresh->Bounds());
  ASSERT_TRUE(fresh->Draw(fresh->Bounds(), dark, {0, 0}));
  EXPECT_EQ(noted(record_),
            (Transfers{"C b0 00 10", "D " + zeros(128), "C b1 00 10", "D " + zeros(128),
                       "C b2 00 10", "D " + zeros(128), "C b3 00 10", "D " + zeros(128)}));

  record_.transfers.clear();
  ASSERT_TRUE(fresh->Draw(fresh->Bounds(), dark, {0, 0}));
  EXPECT_TRUE(record_.transfers.empty());
}

TEST_F(SSD1306Test, SendsOnlyTheWindowOfChange) {
  EXPECT_EQ(draw(frame({{5, 10}})), (Transfers{"C b1 05 10", "D 04"}));
  EXPECT_EQ(draw(frame({{5, 10}})), Transfers{});
  // Back to dark: the change is the same single byte.
  EXPECT_EQ(draw(frame({})), (Transfers{"C b1 05 10", "D 00"}));

  // Column 20 of page 0 and column 100 of page 3: pages 1 and 2 and the columns between go
  // too.
  Transfers want;
  for (int p = 0; p < 4; ++p) {
    want.push_back("C b" + std::to_string(p) + " 04 11");
    std::vector<std::uint8_t> bytes(81, 0);
    if (p == 0) bytes.front() = 0x01;
    if (p == 3) bytes.back() = 0x80;
    want.push_back("D " + hexBytes(bytes));
  }
  EXPECT_EQ(draw(frame({{20, 0}, {100, 31}})), want);

  // The last column of the last page, and high column nibbles.
  EXPECT_EQ(draw(frame({{20, 0}, {100, 31}, {127, 63}})), (Transfers{"C b7 0f 17", "D 80"}));
}

// The window is searched four bytes at a time, then byte by byte: wherever the first and the
// last change of a page lie in their words, they bound the window.
TEST(ChangedWindow, TheOutermostChangesBoundItWhereverTheyLieInTheirWords) {
  constexpr int kWidth = 16;
  const std::vector<std::uint8_t> last(3 * kWidth, 0x5A);
  for (int first = 0; first < kWidth; ++first) {
    for (int end = first + 1; end <= kWidth; ++end) {
      std::vector<std::uint8_t> frame = last;
      frame[static_cast<std::size_t>(kWidth + first)] ^= 0x01;
      frame[static_cast<std::size_t>(kWidth + end - 1)] ^= 0x80;
      EXPECT_EQ(changedWindow(frame, last, kWidth), (FrameWindow{1, 2, first, end}))
          << "columns " << first << " to " << end;
    }
  }
  // Over several pages the columns are those of the outermost changes of any page.
  std::vector<std::uint8_t> frame = last;
  frame[13] = 0;
  frame[2 * kWidth + 2] = 0;
  EXPECT_EQ(changedWindow(frame, last, kWidth), (FrameWindow{0, 3, 2, 14}));
  EXPECT_EQ(changedWindow(last, last, kWidth), std::nullopt);
}

TEST_F(SSD1306Test, HaltSwitchesOffAndTheNextTransferSwitchesOnFirst) {
  ASSERT_TRUE(display_->Halt());
  EXPECT_EQ(noted(record_), Transfers{"C ae"});

  // Nothing changed: nothing is sent and the panel stays off.
  EXPECT_EQ(draw(frame({})), Transfers{});
  EXPECT_EQ(draw(frame({{5, 10}})), (Transfers{"C af b1 05 10", "D 04"}));

  ASSERT_TRUE(display_->Halt());
  record_.transfers.clear();
  ASSERT_TRUE(display_->Fill(Monochrome{1}));
  ASSERT_TRUE(display_->Fill(Monochrome{1}));
  EXPECT_EQ(noted(record_), (Transfers{"C af a7", "C a7"}));
}

TEST_F(SSD1306Test, WhatAFailedTransferKeptFromThePanelGoesOutWithTheNextDraw) {
  // Column 20 of page 0 and column 100 of page 3; the data of page 1 fails once.
  const VerticalLSB wanted = frame({{20, 0}, {100, 31}});
  record_.failOnceAfter = 3;
  const platform::Status failed = display_->Draw(display_->Bounds(), wanted, {0, 0});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "i2c: remote I/O error");
  ASSERT_EQ(record_.transfers.size(), 3U);

  // The same frame again: exactly the pages that did not go, over the same columns.
  Transfers missing;
  for (int p = 1; p < 4; ++p) {
    missing.push_back("C b" + std::to_string(p) + " 04 11");
    std::vector<std::uint8_t> bytes(81, 0);
    if (p == 3) bytes.back() = 0x80;
    missing.push_back("D " + hexBytes(bytes));
  }
  EXPECT_EQ(draw(wanted), missing);
  EXPECT_EQ(draw(wanted), Transfers{});
  for (int page = 0; page < 8; ++page) {
    for (int column = 0; column < 128; ++column) {
      ASSERT_EQ(panel_.memory(page, column),
                wanted.Pix[static_cast<std::size_t>(page * 128 + column)])
          << "page " << page << " column " << column;
    }
  }

  // A failed command transfer leaves its page owed too, and it goes out together with what
  // changes next.
  EXPECT_EQ(draw(frame({})).size(), 8U);
  record_.failOnceAfter = 0;
  ASSERT_FALSE(display_->Draw(display_->Bounds(), frame({{5, 10}}), {0, 0}));
  EXPECT_EQ(draw(frame({{5, 10}, {5, 20}})),
            (Transfers{"C b1 05 10", "D 04", "C b2 05 10", "D 10"}));
}

TEST_F(SSD1306Test, APanelThatMissedItsWakeUpIsWokenByTheNextTransfer) {
  // A failed Halt leaves the panel counted as on.
  const platform::Error nack("i2c: no device at 0x3c");
  record_.failing = nack;
  const platform::Status halted = display_->Halt();
  ASSERT_FALSE(halted);
  EXPECT_TRUE(halted.error().same(nack));
  record_.failing.reset();
  EXPECT_EQ(draw(frame({{5, 10}})), (Transfers{"C b1 05 10", "D 04"}));

  // A failed wake-up leaves it off, and the frame owed.
  ASSERT_TRUE(display_->Halt());
  record_.failing = nack;
  const platform::Status drawn = display_->Draw(display_->Bounds(), frame({{6, 10}}), {0, 0});
  ASSERT_FALSE(drawn);
  EXPECT_TRUE(drawn.error().same(nack));
  record_.failing.reset();
  EXPECT_EQ(draw(frame({{6, 10}})), (Transfers{"C af b1 05 10", "D 00 04"}));
  EXPECT_TRUE(panel_.registers().displayOn);
  EXPECT_EQ(draw(frame({{6, 10}})), Transfers{});
}

TEST_F(SSD1306Test, FillInvertsThePanelWhateverTheColourAndPicturesKeepTheirSense) {
  display_->Set(3, 3, Monochrome{1});
  for (const platform::raster::Color c : {Monochrome{0}.RGBA(), Monochrome{1}.RGBA(),
                                          platform::raster::Color{0x1234, 0, 0, 0xFFFF}}) {
    record_.transfers.clear();
    ASSERT_TRUE(display_->Fill(c));
    EXPECT_EQ(noted(record_), Transfers{"C a7"});
  }
  EXPECT_EQ(display_->At(3, 3), Monochrome{1}.RGBA());

  // The panel was sent its picture for the normal display: the next draw sends all of it
  // again, inverted, and from then on only what changes, inverted.
  const Transfers whole = draw(frame({}));
  ASSERT_EQ(whole.size(), 16U);
  EXPECT_EQ(whole[1], "D " + hexBytes(std::vector<std::uint8_t>(128, 0xFF)));
  EXPECT_EQ(draw(frame({{5, 10}})), (Transfers{"C b1 05 10", "D fb"}));
  const platform::host::virt::Picture shown = platform::host::virt::visiblePicture(panel_);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(shown.lit(x, y), x == 5 && y == 10) << x << "," << y;
    }
  }
}

TEST_F(SSD1306Test, OtherPicturesGoThroughTheShadowClippedToThePanel) {
  // A bitmap of another size, drawn so that it hangs over the right edge.
  VerticalLSB small = NewVerticalLSB(Rect(0, 0, 8, 8));
  small.SetBit(0, 0, true);
  small.SetBit(7, 7, true);
  record_.transfers.clear();
  ASSERT_TRUE(display_->Draw(Rect(124, 8, 132, 16), small, {0, 0}));
  EXPECT_EQ(noted(record_), (Transfers{"C b1 0c 17", "D 01"}));
  EXPECT_EQ(display_->At(124, 8), Monochrome{1}.RGBA());

  // A display-sized bitmap from a source point other than (0, 0): shifted through the shadow,
  // which keeps its other pixels.
  record_.transfers.clear();
  ASSERT_TRUE(display_->Draw(Rect(0, 0, 2, 1), frame({{5, 0}}), {4, 0}));
  EXPECT_EQ(noted(record_), (Transfers{"C b0 01 10", "D 01"}));
  EXPECT_EQ(display_->At(1, 0), Monochrome{1}.RGBA());
  EXPECT_EQ(display_->At(124, 8), Monochrome{1}.RGBA());

  // Replace mode: a dark source clears what it covers.
  record_.transfers.clear();
  ASSERT_TRUE(display_->Draw(display_->Bounds(), platform::raster::Uniform(Monochrome{0}), {}));
  EXPECT_EQ(noted(record_),
            (Transfers{"C b0 01 10", "D " + zeros(124), "C b1 01 10", "D " + zeros(124)}));
}

TEST_F(SSD1306Test, TheDirectPathLeavesTheShadowBehind) {
  EXPECT_EQ(display_->At(0, 0), Monochrome{0}.RGBA());
  display_->Set(0, 0, Monochrome{1});
  EXPECT_TRUE(record_.transfers.empty());
  EXPECT_EQ(display_->At(0, 0), Monochrome{1}.RGBA());

  EXPECT_EQ(draw(frame({{5, 10}})), (Transfers{"C b1 05 10", "D 04"}));
  EXPECT_EQ(display_->At(5, 10), Monochrome{0}.RGBA());

  // Drawing nothing through the shadow sends the shadow where it differs from the panel.
  record_.transfers.clear();
  ASSERT_TRUE(display_->Draw(Rectangle{}, frame({}), {0, 0}));
  EXPECT_EQ(noted(record_),
            (Transfers{"C b0 00 10", "D 01 00 00 00 00 00", "C b1 00 10", "D 00 00 00 00 00 00"}));
}

TEST_F(SSD1306Test, RefreshResendsWhatThePanelWasLastSent) {
  const auto narrow = open(panel(16, 8));
  ASSERT_NE(narrow, nullptr);
  VerticalLSB f = NewVerticalLSB(narrow->Bounds());
  f.SetBit(15, 0, true);
  ASSERT_TRUE(narrow->Draw(narrow->Bounds(), f, {0, 0}));
  record_.transfers.clear();
  ASSERT_TRUE(narrow->Refresh());
  EXPECT_EQ(noted(record_), (Transfers{"C b0 00 10", "D " + zeros(15) + " 01"}));
  EXPECT_EQ(narrow->Size(), (Point{16, 8}));
  EXPECT_EQ(narrow->Type(), "ssd1306");
}

}  // namespace
}  // namespace ostrel::hardware::display::ssd1306
