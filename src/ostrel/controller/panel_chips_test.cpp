// Each chip's driver on the virtual board's model of that chip, driven as the controller
// drives it: set up, filled, then the offline picture, a track whose title slides and a
// spectrum of a tone. The model's glass shows every frame as it was drawn; an unchanged frame
// sends nothing; a failed page comes back with the next frame; halted, the panel is dark, and
// switched on it shows the picture again. And the SSD1306's driver on an SH1106, the mistake
// a buyer makes, shows the wrong picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/audio/fake_stream_for_test.h"
#include "ostrel/audio/tap.h"
#include "ostrel/controller/screen_factory.h"
#include "ostrel/controller/screen_panel.h"
#include "ostrel/hardware/display/draw.h"
#include "ostrel/hardware/display/page_panel.h"
#include "ostrel/hardware/display/panel_driver.h"
#include "ostrel/hardware/display/recording_conn_for_test.h"
#include "ostrel/hardware/display/sh1106/chip.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "ostrel/hardware/display/ssd1309/chip.h"
#include "ostrel/visual/offline.h"
#include "platform/host/virtual/glass.h"
#include "platform/host/virtual/panel.h"

namespace ostrel::controller {
namespace {

namespace virt = platform::host::virt;
using hardware::display::testing::BusRecord;
using hardware::display::testing::RecordingConn;
using hardware::display::testing::Transfer;
using namespace std::chrono_literals;

constexpr int kRate = 44100;

struct ChipCase {
  const char* name;
  virt::Module module;
  hardware::display::ChipMaker make;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
  *os << c.name;
}

// A screen that keeps a copy of the last frame it drew.
class Kept final : public visual::Screen {
 public:
  Kept(std::unique_ptr<visual::Screen> inner, pixel::VerticalLSB& last)
      : inner_(std::move(inner)), last_(last) {}
  void Update(const player::Status& s, Clock::time_point at) override { inner_->Update(s, at); }
  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override {
    inner_->Render(frame, now);
    last_ = frame;
  }
  bool Still() const override { return inner_->Still(); }

 private:
  std::unique_ptr<visual::Screen> inner_;
  pixel::VerticalLSB& last_;
};

// Where the glass and a frame (a set bit lit) differ, as "x,y" texts; empty when they agree.
std::vector<std::string> differences(const virt::Picture& glass, const pixel::VerticalLSB& frame) {
  std::vector<std::string> out;
  if (glass.width() != frame.Rect.Dx() || glass.height() != frame.Rect.Dy()) {
    return {"glass " + std::to_string(glass.width()) + "x" + std::to_string(glass.height())};
  }
  for (int y = 0; y < glass.height(); ++y) {
    for (int x = 0; x < glass.width(); ++x) {
      if (glass.lit(x, y) != frame.BitAt(x, y))
        out.push_back(std::to_string(x) + "," + std::to_string(y));
    }
  }
  return out;
}

audio::Block tone(double hz, double seconds) {
  audio::Block out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(
        std::lround(16000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate)));
  }
  return out;
}

std::shared_ptr<player::Track> trackTitled(const std::string& title) {
  auto t = std::make_shared<player::Track>();
  t->Title = title;
  t->Artist = "Ostrel Test Tones";
  t->Album = "Virtual Board";
  t->Duration = 600s;
  return t;
}

class ChipOnItsModel : public ::testing::TestWithParam<ChipCase> {
 protected:
  void SetUp() override {
    model_ = virt::Panel(GetParam().module);
    options_.W = 128;
    options_.H = 64;
    auto chip = GetParam().make(options_);
    ASSERT_TRUE(chip) << chip.error().message();
    auto made = hardware::display::OpenPagePanel(std::make_unique<RecordingConn>(bus_),
                                                 std::move(*chip), options_);
    ASSERT_TRUE(made) << made.error().message();
    panel_ = std::move(*made);
    ASSERT_TRUE(panel_->Fill(pixel::Monochrome{1}));
  }

  virt::Picture glass() const { return virt::visiblePicture(model_); }

  // The screen `name` on the panel, its frames kept in `last`.
  std::unique_ptr<ScreenPanel> show(const std::string& name, pixel::VerticalLSB& last) {
    auto screen = std::make_unique<Kept>(MakeScreen(name, stream_, panel_->Bounds()), last);
    return std::make_unique<ScreenPanel>(*panel_, std::move(screen));
  }

  hardware::display::Options options_;
  virt::Panel model_;
  BusRecord bus_{.received = [this](const Transfer& t) { model_.write(t.bytes, !t.command); }};
  std::unique_ptr<hardware::display::PagePanel> panel_;
  audio::testing::FakeStream stream_{1, kRate};
};

TEST_P(ChipOnItsModel, TheGlassShowsTheOfflinePictureTheTrackAndTheSpectrumAsDrawn) {
  // Offline: the word dark on a lit panel.
  visual::Offline offline =
      visual::NewOffline(platform::text::Time::now(), *panel_, *panel_, nullptr);
  ASSERT_TRUE(offline.Render());
  pixel::VerticalLSB word = pixel::NewVerticalLSB(panel_->Bounds());
  hardware::display::DrawText(word, 0, 32, "Offline!");
  for (std::uint8_t& b : word.Pix) b = static_cast<std::uint8_t>(~b);
  EXPECT_EQ(differences(glass(), word), std::vector<std::string>{});

  // A track whose title slides, for two seconds of frames, each run of changes on its own.
  pixel::VerticalLSB frame;
  std::unique_ptr<ScreenPanel> track = show("track", frame);
  player::Status status;
  status.Playing = true;
  status.Track = trackTitled("A Title Far Too Long For Any Panel Of This Size, Sliding");
  auto now = visual::Screen::Clock::time_point{100s};
  track->Update(status, now);
  track->Forget();
  for (int i = 0; i < 30; ++i) {
    now += 66ms;
    ASSERT_TRUE(track->Show(now));
    ASSERT_EQ(differences(glass(), frame), std::vector<std::string>{}) << "frame " << i;
  }

  // The spectrum of a tone, after the track.
  std::unique_ptr<ScreenPanel> spectrum = show("spectrum", frame);
  const std::shared_ptr<audio::Tap> tap = audio::Tap::Of(stream_);
  ASSERT_TRUE(spectrum->Show(now));  // the first frame starts the reading
  ASSERT_TRUE(stream_.queue.put(tone(1000, 0.2)));
  ASSERT_EQ(audio::testing::waitForSamples(*tap, 8820), 8820U);
  now += 66ms;
  ASSERT_TRUE(spectrum->Show(now));
  EXPECT_NE(differences(glass(), pixel::NewVerticalLSB(panel_->Bounds())),
            std::vector<std::string>{})
      << "the tone's bar is lit";
  EXPECT_EQ(differences(glass(), frame), std::vector<std::string>{});
  (void)stream_.Halt();
}

TEST_P(ChipOnItsModel, AnUnchangedFrameSendsNothingAndAFailedPageComesBackWithTheNext) {
  pixel::VerticalLSB frame;
  std::unique_ptr<ScreenPanel> clock = show("clock", frame);
  const auto now = visual::Screen::Clock::time_point{100s};
  ASSERT_TRUE(clock->Show(now));
  bus_.transfers.clear();
  ASSERT_TRUE(clock->Show(now));
  EXPECT_TRUE(bus_.transfers.empty());

  // A changed picture whose second page fails: the glass is behind until the next frame, which
  // brings the failed page and those after it, though the frame itself changed nothing more.
  pixel::VerticalLSB changed = frame;
  for (int x = 0; x < 128; ++x) changed.SetBit(x, 20, !changed.BitAt(x, 20));
  for (int x = 0; x < 128; ++x) changed.SetBit(x, 40, !changed.BitAt(x, 40));
  bus_.failOnceAfter = 2;  // the position and data of the first page go, the next fails
  ASSERT_FALSE(panel_->DrawChanges(changed));
  EXPECT_NE(differences(glass(), changed), std::vector<std::string>{});
  ASSERT_TRUE(panel_->DrawChanges(changed));
  EXPECT_EQ(differences(glass(), changed), std::vector<std::string>{});
}

TEST_P(ChipOnItsModel, HaltedThePanelIsDarkAndSwitchedOnItShowsThePictureAgain) {
  pixel::VerticalLSB frame;
  std::unique_ptr<ScreenPanel> clock = show("clock", frame);
  ASSERT_TRUE(clock->Show(visual::Screen::Clock::time_point{100s}));
  ASSERT_TRUE(panel_->Halt());
  EXPECT_EQ(glass(), virt::Picture(128, 64));
  EXPECT_FALSE(model_.registers().displayOn);

  // Dimmed while off, it stays off.
  ASSERT_TRUE(panel_->SetContrast(9));
  EXPECT_EQ(model_.registers().contrast, 9);
  EXPECT_FALSE(model_.registers().displayOn);

  // On again, in the transfer that starts the whole picture.
  bus_.transfers.clear();
  ASSERT_TRUE(panel_->SwitchOn());
  ASSERT_EQ(bus_.transfers.size(), 16U);
  EXPECT_EQ(bus_.transfers[0].bytes.front(), 0xAF);
  EXPECT_EQ(differences(glass(), frame), std::vector<std::string>{});
}

// The pages whose address commands went out since the record was last cleared.
std::vector<int> pagesSent(const BusRecord& bus) {
  std::vector<int> pages;
  for (const Transfer& t : bus.transfers) {
    if (t.command && !t.bytes.empty() && (t.bytes.front() & 0xF0) == 0xB0) {
      pages.push_back(t.bytes.front() & 0x0F);
    }
  }
  return pages;
}

// The pages in which two pictures differ.
std::vector<int> pagesChanged(const pixel::VerticalLSB& a, const pixel::VerticalLSB& b) {
  std::vector<int> pages;
  for (int page = 0; page < a.Rect.Dy() / 8; ++page) {
    for (int x = 0; x < a.Rect.Dx(); ++x) {
      const auto at = static_cast<std::size_t>(page * a.Stride + x);
      if (a.Pix[at] != b.Pix[at]) {
        pages.push_back(page);
        break;
      }
    }
  }
  return pages;
}

// A still picture moved on the glass against wear: the glass shows it moved, and only the pages
// the move changed go out.
TEST_P(ChipOnItsModel, AStillPictureMovesOnTheGlassSendingOnlyThePagesItChanges) {
  pixel::VerticalLSB frame;
  std::unique_ptr<ScreenPanel> clock = show("clock", frame);
  const auto now = visual::Screen::Clock::time_point{100s};
  ASSERT_TRUE(clock->Show(now));
  const pixel::VerticalLSB before = frame;
  pixel::VerticalLSB onGlass = frame;
  for (const pixel::Point shift : {pixel::Point{1, 0}, pixel::Point{-2, 2}, pixel::Point{0, -1}}) {
    SCOPED_TRACE(std::to_string(shift.X) + "," + std::to_string(shift.Y));
    EXPECT_EQ(pixel::KeepInside(shift, pixel::InkBounds(frame), frame.Rect), shift)
        << "the clock has room to move";
    pixel::VerticalLSB moved = pixel::NewVerticalLSB(frame.Rect);
    pixel::Draw(moved, frame.Rect.Add(shift), frame, frame.Rect.Min);
    bus_.transfers.clear();
    ASSERT_TRUE(clock->Show(now, shift));
    EXPECT_EQ(differences(glass(), moved), std::vector<std::string>{});
    EXPECT_EQ(pagesSent(bus_), pagesChanged(onGlass, moved));
    onGlass = moved;
  }
  EXPECT_EQ(frame.Pix, before.Pix) << "the screen draws as ever; the panel moves its picture";

  // The offline word: moved down and right, only the pages of the word go out.
  visual::Offline offline =
      visual::NewOffline(platform::text::Time::now(), *panel_, *panel_, nullptr);
  ASSERT_TRUE(offline.Render());
  pixel::VerticalLSB word = pixel::NewVerticalLSB(panel_->Bounds());
  hardware::display::DrawText(word, 0, 32, "Offline!");
  pixel::VerticalLSB movedWord = pixel::NewVerticalLSB(panel_->Bounds());
  hardware::display::DrawText(movedWord, 2, 33, "Offline!");
  for (pixel::VerticalLSB* w : {&word, &movedWord}) {
    for (std::uint8_t& b : w->Pix) b = static_cast<std::uint8_t>(~b);
  }
  bus_.transfers.clear();
  ASSERT_TRUE(offline.Render({2, 1}));
  EXPECT_EQ(differences(glass(), movedWord), std::vector<std::string>{});
  EXPECT_EQ(pagesSent(bus_), pagesChanged(word, movedWord));
  // The word stands at the left edge: it never moves beyond it.
  bus_.transfers.clear();
  ASSERT_TRUE(offline.Render({-2, 1}));
  EXPECT_EQ(differences(glass(),
                        [&] {
                          pixel::VerticalLSB w = pixel::NewVerticalLSB(panel_->Bounds());
                          hardware::display::DrawText(w, 0, 33, "Offline!");
                          for (std::uint8_t& b : w.Pix) b = static_cast<std::uint8_t>(~b);
                          return w;
                        }()),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ChipOnItsModel,
    ::testing::Values(
        ChipCase{"ssd1306", {virt::Chip::ssd1306}, hardware::display::ssd1306::MakeChip},
        ChipCase{"sh1106", {virt::Chip::sh1106, 2}, hardware::display::sh1106::MakeChip},
        ChipCase{"ssd1309", {virt::Chip::ssd1309}, hardware::display::ssd1309::MakeChip}),
    [](const ::testing::TestParamInfo<ChipCase>& param) { return std::string(param.param.name); });

// A panel sold as an SSD1306 that carries an SH1106: the SSD1306's set-up is partly no command
// to it (its column range's last byte sets the start line to 63) and its columns start two in.
// The glass shows the picture a row low and two columns to the left, and on its right edge two
// memory columns nobody wrote, lit under the inverse display.
TEST(WrongChip, TheSSD1306DriverOnAnSH1106ShowsAShiftedPictureAndAStripBeside) {
  virt::Panel sh1106({virt::Chip::sh1106, 2});
  BusRecord bus{.received = [&](const Transfer& t) { sh1106.write(t.bytes, !t.command); }};
  hardware::display::Options options;
  options.W = 128;
  options.H = 64;
  auto made = hardware::display::ssd1306::newDisplay(std::make_unique<RecordingConn>(bus), options);
  ASSERT_TRUE(made) << made.error().message();
  hardware::display::PagePanel& panel = **made;
  ASSERT_TRUE(panel.Fill(pixel::Monochrome{1}));
  visual::Offline offline = visual::NewOffline(platform::text::Time::now(), panel, panel, nullptr);
  ASSERT_TRUE(offline.Render());

  pixel::VerticalLSB word = pixel::NewVerticalLSB(panel.Bounds());
  hardware::display::DrawText(word, 0, 32, "Offline!");
  for (std::uint8_t& b : word.Pix) b = static_cast<std::uint8_t>(~b);
  const virt::Picture glass = virt::visiblePicture(sh1106);
  EXPECT_FALSE(differences(glass, word).empty());
  EXPECT_EQ(sh1106.registers().startLine, 63);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 126; ++x) {
      ASSERT_EQ(glass.lit(x, y), word.BitAt(x + 2, (y + 63) % 64)) << x << "," << y;
    }
    EXPECT_TRUE(glass.lit(126, y) && glass.lit(127, y)) << "row " << y;
  }
}

}  // namespace
}  // namespace ostrel::controller
