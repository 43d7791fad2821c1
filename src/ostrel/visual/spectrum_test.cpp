#include "ostrel/visual/spectrum.h"
#include "ostrel/hardware/display/recording_conn_for_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "ostrel/audio/fake_stream_for_test.h"
#include "ostrel/audio/reader.h"
#include "ostrel/audio/tap.h"
#include "ostrel/audio/temp_dir_for_test.h"
#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "platform/dsp/band_scale.h"
#include "platform/raster/raster.h"

namespace ostrel::visual {
namespace {

using audio::testing::FakeStream;
using Clock = Screen::Clock;

constexpr std::int64_t kRate = 44100;
constexpr auto kFrame = std::chrono::nanoseconds(66'666'666);

// A tone as 16-bit samples: `seconds` long, rising from `fromHz` to `toHz` on a logarithmic
// scale (a sweep), or steady when they are equal.
audio::Block tone(double fromHz, double toHz, double seconds, double amplitude = 0.5) {
  const auto n = static_cast<std::size_t>(seconds * kRate);
  audio::Block out(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hz =
        fromHz * std::pow(toHz / fromHz, static_cast<double>(i) / static_cast<double>(n));
    out[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(phase)));
    phase += 2 * std::numbers::pi * hz / kRate;
  }
  return out;
}

// The height of each bar in `frame`: its lit pixels counted up from the bottom row.
std::vector<int> barHeights(const pixel::VerticalLSB& frame) {
  const pixel::Rectangle r = frame.Bounds();
  const BarLayout layout = barLayout(r.Dx());
  std::vector<int> heights;
  for (int b = 0; b < layout.count; ++b) {
    const int x = r.Min.X + layout.left + b * layout.step;
    int h = 0;
    while (h < r.Dy() && frame.BitAt(x, r.Max.Y - 1 - h)) ++h;
    heights.push_back(h);
  }
  return heights;
}

std::size_t tallest(const std::vector<int>& heights) {
  return static_cast<std::size_t>(std::max_element(heights.begin(), heights.end()) -
                                  heights.begin());
}

// The bar that holds `hz` on a panel of `width` columns, at this test's rate.
std::size_t barOf(double hz, int width) {
  return *platform::dsp::BandScale(static_cast<std::size_t>(barLayout(width).count), kSpectrumLowHz,
                                   kSpectrumHighHz)
              .bandOf(hz);
}

bool dark(const pixel::VerticalLSB& frame) {
  return std::all_of(frame.Pix.begin(), frame.Pix.end(), [](std::uint8_t b) { return b == 0; });
}

// A spectrum of a fake stream on a panel of w × h, and the frames it draws.
class SpectrumTest : public ::testing::Test {
 protected:
  void open(int channels, int w, int h) {
    close();
    channels_ = static_cast<std::size_t>(channels);
    stream_ = std::make_unique<FakeStream>(channels, kRate);
    screen_ = NewSpectrum(*stream_, platform::raster::Rect(0, 0, w, h));
    tap_ = audio::Tap::Of(*stream_);
    frame_ = pixel::NewVerticalLSB(platform::raster::Rect(0, 0, w, h));
  }

  // Plays `samples` (interleaved frames) and draws the frame that follows them.
  const pixel::VerticalLSB& play(const audio::Block& samples) {
    EXPECT_TRUE(stream_->queue.put(samples));
    heard_ += samples.size() / channels_;
    EXPECT_EQ(audio::testing::waitForSamples(*tap_, heard_), heard_);
    return next();
  }

  const pixel::VerticalLSB& next() {
    now_ += kFrame;
    screen_->Render(frame_, now_);
    return frame_;
  }

  ~SpectrumTest() override { close(); }

  void close() {
    screen_.reset();
    tap_.reset();
    if (stream_) (void)stream_->Halt();
    stream_.reset();
    heard_ = 0;
  }

  std::unique_ptr<FakeStream> stream_;
  std::unique_ptr<Screen> screen_;
  std::shared_ptr<audio::Tap> tap_;
  pixel::VerticalLSB frame_;
  Clock::time_point now_{};
  std::size_t channels_ = 1;
  std::uint64_t heard_ = 0;  // samples played, counted in frames
};

TEST_F(SpectrumTest, ASineLightsItsBarHighestAndTheBarsAnOctaveAwayMuchLower) {
  for (const auto& [w, h] : {std::pair{128, 64}, std::pair{128, 32}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    open(1, w, h);
    const std::vector<int> heights = barHeights(play(tone(1000, 1000, 0.1)));
    const std::size_t bar = barOf(1000, w);
    EXPECT_EQ(tallest(heights), bar);
    // -6 dB on a 60 dB range: nine tenths of the panel.
    EXPECT_NEAR(heights[bar], 0.9 * h, 2);
    EXPECT_LT(heights[barOf(500, w)], heights[bar] / 4);
    EXPECT_LT(heights[barOf(2000, w)], heights[bar] / 4);
  }
}

TEST_F(SpectrumTest, ASweepMovesThePeakFromLeftToRight) {
  open(1, 128, 64);
  const audio::Block sweep = tone(60, 12000, 2.0);
  const std::size_t perFrame = kRate / 15;
  std::vector<std::size_t> peaks;
  for (std::size_t at = 0; at + perFrame <= sweep.size(); at += perFrame) {
    const auto from = sweep.begin() + static_cast<std::ptrdiff_t>(at);
    peaks.push_back(tallest(barHeights(play(audio::Block(from, from + perFrame)))));
  }
  ASSERT_FALSE(peaks.empty());
  EXPECT_TRUE(std::is_sorted(peaks.begin(), peaks.end())) << ::testing::PrintToString(peaks);
  EXPECT_LE(peaks.front(), barOf(100, 128));
  EXPECT_GE(peaks.back(), barOf(10000, 128));
}

TEST_F(SpectrumTest, SilenceEmptiesThePanelAndThenNothingMoreIsSent) {
  hardware::display::testing::BusRecord bus;
  hardware::display::Options options;
  options.W = 128;
  options.H = 64;
  auto panel = hardware::display::ssd1306::newDisplay(
      std::make_unique<hardware::display::testing::RecordingConn>(bus), options);
  ASSERT_TRUE(panel.has_value());
  open(2, 128, 64);
  const audio::Block music = tone(200, 5000, 0.5);
  audio::Block stereo;
  for (std::int16_t s : music) stereo.insert(stereo.end(), {s, s});
  ASSERT_FALSE(dark(play(stereo)));

  // The samples stop: within a few seconds the bars and their marks have fallen away.
  int frames = 0;
  while (!dark(next()) && ++frames < 15 * 10) {
    ASSERT_TRUE((*panel)->Draw(frame_.Bounds(), frame_, {0, 0}).has_value());
  }
  EXPECT_TRUE(dark(frame_));
  ASSERT_TRUE((*panel)->Draw(frame_.Bounds(), frame_, {0, 0}).has_value());
  const std::size_t sent = bus.transfers.size();
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE((*panel)->Draw(frame_.Bounds(), next(), {0, 0}).has_value());
  }
  EXPECT_EQ(bus.transfers.size(), sent);
  EXPECT_TRUE(dark(frame_));
}

// The picture holds the bars and their marks and nothing else: each column of a bar lit in one
// run up from the bottom row, with at most one lit row above it (the mark), all columns of a
// bar alike, and the gaps between bars dark.
void expectOnlyBars(const pixel::VerticalLSB& frame) {
  const pixel::Rectangle r = frame.Bounds();
  const BarLayout layout = barLayout(r.Dx());
  const auto column = [&](int x) {
    std::vector<bool> lit;
    for (int y = r.Min.Y; y < r.Max.Y; ++y) lit.push_back(frame.BitAt(x, y));
    return lit;
  };
  for (int x = r.Min.X; x < r.Max.X; ++x) {
    SCOPED_TRACE("column " + std::to_string(x));
    const int in = x - r.Min.X - layout.left;
    const bool bar = in >= 0 && in < layout.count * layout.step && in % layout.step < layout.width;
    const std::vector<bool> lit = column(x);
    if (!bar) {
      EXPECT_EQ(std::count(lit.begin(), lit.end(), true), 0);
      continue;
    }
    EXPECT_EQ(lit, column(x - in % layout.step));
    auto y = lit.rbegin();
    while (y != lit.rend() && *y) ++y;              // the bar
    while (y != lit.rend() && !*y) ++y;             // the space above it
    if (y != lit.rend()) ++y;                       // the mark
    EXPECT_EQ(std::count(y, lit.rend(), true), 0);  // nothing higher
  }
}

TEST_F(SpectrumTest, EveryPictureIsBarsAndMarksOnly) {
  const pixel::Rectangle panels[] = {platform::raster::Rect(0, 0, 128, 64),
                                     platform::raster::Rect(0, 0, 128, 32),
                                     platform::raster::Rect(3, 5, 99, 26)};
  for (const pixel::Rectangle& bounds : panels) {
    SCOPED_TRACE(::testing::PrintToString(bounds.Dx()) + "x" + std::to_string(bounds.Dy()));
    close();
    channels_ = 1;
    stream_ = std::make_unique<FakeStream>(1, kRate);
    screen_ = NewSpectrum(*stream_, bounds);
    tap_ = audio::Tap::Of(*stream_);
    frame_ = pixel::NewVerticalLSB(bounds);
    const audio::Block sweep = tone(60, 12000, 1.0);
    const std::size_t perFrame = kRate / 15;
    for (std::size_t at = 0; at + perFrame <= sweep.size(); at += perFrame) {
      const auto from = sweep.begin() + static_cast<std::ptrdiff_t>(at);
      expectOnlyBars(play(audio::Block(from, from + perFrame)));
    }
    // Falling away, marks above their bars.
    for (int i = 0; i < 10; ++i) expectOnlyBars(next());
    ASSERT_FALSE(::testing::Test::HasFailure());
  }
}

// Two panels of one stream take one analysis a frame: what comes after the first has drawn
// waits for the next frame, whatever the panels' widths.
TEST_F(SpectrumTest, PanelsOfOneStreamShowOneAnalysisOfEachFrame) {
  open(1, 128, 64);
  const std::unique_ptr<Screen> twin = NewSpectrum(*stream_, platform::raster::Rect(0, 0, 128, 64));
  const std::unique_ptr<Screen> narrow =
      NewSpectrum(*stream_, platform::raster::Rect(0, 0, 64, 32));
  pixel::VerticalLSB twinFrame = pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, 64));
  pixel::VerticalLSB narrowFrame = pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 64, 32));
  const auto others = [&] {
    twin->Render(twinFrame, now_);
    narrow->Render(narrowFrame, now_);
  };

  const std::vector<int> low = barHeights(play(tone(300, 300, 0.3)));
  ASSERT_EQ(tallest(low), barOf(300, 128));
  // Within the same frame, a new tone reaches no panel.
  ASSERT_TRUE(stream_->queue.put(tone(5000, 5000, 0.1)));
  heard_ += 4410;
  ASSERT_EQ(audio::testing::waitForSamples(*tap_, heard_), heard_);
  others();
  EXPECT_EQ(twinFrame.Pix, frame_.Pix);
  EXPECT_EQ(tallest(barHeights(narrowFrame)), barOf(300, 64));
  // The next frame shows it on all.
  next();
  others();
  EXPECT_EQ(tallest(barHeights(frame_)), barOf(5000, 128));
  EXPECT_EQ(twinFrame.Pix, frame_.Pix);
  EXPECT_EQ(tallest(barHeights(narrowFrame)), barOf(5000, 64));
}

TEST(SpectrumReading, TheStreamIsReadFromTheFirstFrameAndWhatComesWhileHiddenIsDropped) {
  FakeStream stream(1, kRate);
  const std::unique_ptr<Screen> screen = NewSpectrum(stream, platform::raster::Rect(0, 0, 128, 64));
  EXPECT_EQ(stream.asked, 0) << "nothing read before a panel shows the spectrum";
  pixel::VerticalLSB frame = pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, 64));
  Clock::time_point now{};
  screen->Render(frame, now += kFrame);
  EXPECT_EQ(stream.asked, 1);
  const std::shared_ptr<audio::Tap> tap = audio::Tap::Of(stream);

  // Heard but not yet drawn when the player goes away: no part of the next picture.
  ASSERT_TRUE(stream.queue.put(tone(3000, 3000, 0.1)));
  ASSERT_EQ(audio::testing::waitForSamples(*tap, 4410), 4410U);
  screen->Hide();
  // Taken and dropped: once the tap has the empty block, it is done with the tone.
  ASSERT_TRUE(stream.queue.put(tone(5000, 5000, 0.2)));
  ASSERT_TRUE(stream.queue.put({}));
  EXPECT_EQ(tap->latest({}), 4410U);
  screen->Render(frame, now += kFrame);
  EXPECT_TRUE(dark(frame));

  ASSERT_TRUE(stream.queue.put({}));
  ASSERT_TRUE(stream.queue.put(tone(1000, 1000, 0.1)));
  ASSERT_EQ(audio::testing::waitForSamples(*tap, 2 * 4410), 2 * 4410U);
  screen->Render(frame, now += kFrame);
  EXPECT_EQ(tallest(barHeights(frame)), barOf(1000, 128));
  EXPECT_EQ(barHeights(frame)[barOf(3000, 128)], 0);
  EXPECT_EQ(barHeights(frame)[barOf(5000, 128)], 0);
  (void)stream.Halt();
}

// The same stereo sound as raw little-endian samples of `bytes` bytes each.
std::vector<std::uint8_t> encode(const audio::Block& mono, std::uint32_t bytes) {
  std::vector<std::uint8_t> out;
  for (std::int16_t s : mono) {
    for (int channel = 0; channel < 2; ++channel) {
      if (bytes == 1) {
        out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
        continue;
      }
      for (std::uint32_t i = 0; i + 2 < bytes; ++i) out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(s & 0xff));
      out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xff));
    }
  }
  return out;
}

TEST(SpectrumFormats, EightSixteenAndThirtyTwoBitSamplesGiveTheSameBars) {
  const audio::testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Two tones whose samples 8 bits hold exactly, so that every format carries the same sound.
  audio::Block sound = tone(440, 440, 0.1, 0.5);
  const audio::Block high = tone(5000, 5000, 0.1, 0.25);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    sound[i] = static_cast<std::int16_t>((sound[i] + high[i]) / 256 * 256);
  }
  std::vector<std::vector<int>> bars;
  for (std::uint32_t bytes : {1U, 2U, 4U}) {
    SCOPED_TRACE(std::to_string(bytes * 8) + "-bit");
    const std::string path = dir.file("sound.raw", encode(sound, bytes));
    auto stream =
        audio::Open(path, audio::Format{bytes}, 2, platform::text::Frequency::hertz(kRate));
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    {
      const std::unique_ptr<Screen> screen =
          NewSpectrum(**stream, platform::raster::Rect(0, 0, 128, 64));
      const std::shared_ptr<audio::Tap> tap = audio::Tap::Of(**stream);
      ASSERT_EQ(audio::testing::waitForSamples(*tap, sound.size()), sound.size());
      pixel::VerticalLSB frame = pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, 64));
      screen->Render(frame, Clock::now());
      bars.push_back(barHeights(frame));
    }
    ASSERT_TRUE((*stream)->Halt().has_value());
  }
  EXPECT_GT(bars[0][barOf(440, 128)], 40);
  EXPECT_GT(bars[0][barOf(5000, 128)], 40);
  EXPECT_EQ(bars[0], bars[1]);
  EXPECT_EQ(bars[1], bars[2]);
}

}  // namespace
}  // namespace ostrel::visual
