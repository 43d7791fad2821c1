#include "ostrel/visual/spectrum.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ostrel/audio/tap.h"
#include "platform/dsp/band_levels.h"
#include "platform/log/log.h"

namespace ostrel::visual {
namespace {

using Clock = Screen::Clock;
using Seconds = std::chrono::duration<double>;

constexpr int kBarWidth = 3;
constexpr int kBarGap = 1;
// Levels are read on this range of decibels below a full-scale sine.
constexpr double kFloorDb = -60;
constexpr double kCeilingDb = 0;
// No new samples for this long means the music has stopped. It is longer than the writer's
// pauses between writes, which MPD makes a few tens of milliseconds apart.
constexpr Seconds kQuiet{0.25};
// How fast bars and peak marks fall, in panel heights per second, and how long a peak holds.
constexpr double kBarFall = 1.25;
constexpr double kPeakFall = 0.5;
constexpr Seconds kPeakHold{0.5};

class Spectrum final : public Screen {
 public:
  Spectrum(std::shared_ptr<audio::Tap> tap, std::optional<platform::dsp::BandLevels> levels,
           pixel::Rectangle bounds)
      : tap_(std::move(tap)),
        levels_(std::move(levels)),
        bounds_(bounds),
        layout_(barLayout(bounds.Dx())) {
    const auto bars = static_cast<std::size_t>(layout_.count);
    measured_.assign(bars, 0.0F);
    bar_.assign(bars, 0.0);
    peak_.assign(bars, 0.0);
    peakAt_.assign(bars, Clock::time_point{});
    if (levels_) {
      raw_.resize(levels_->size());
      samples_.resize(levels_->size());
    }
  }

  // The picture follows the samples alone: a paused or stopped player writes none.
  void Update(const player::Status&, Clock::time_point) override {}

  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override {
    const bool playing = listen(now);
    const Seconds since =
        lastFrame_ ? std::clamp(Seconds(now - *lastFrame_), Seconds{0}, Seconds{1}) : Seconds{0};
    lastFrame_ = now;
    for (std::size_t b = 0; b < bar_.size(); ++b) {
      const double target = playing ? measured_[b] : 0.0;
      bar_[b] = std::max(target, bar_[b] - kBarFall * since.count());
      if (bar_[b] >= peak_[b]) {
        peak_[b] = bar_[b];
        peakAt_[b] = now;
      } else if (now - peakAt_[b] > kPeakHold) {
        peak_[b] = std::max(bar_[b], peak_[b] - kPeakFall * since.count());
      }
    }
    draw(frame);
  }

 private:
  // Measures the newest samples into measured_; false when none have come for a while.
  bool listen(Clock::time_point now) {
    if (!tap_ || !levels_) return false;
    const std::uint64_t heard = tap_->latest(raw_);
    if (heard != heard_) {
      heard_ = heard;
      lastHeard_ = now;
    }
    if (!lastHeard_ || now - *lastHeard_ > kQuiet) return false;
    for (std::size_t i = 0; i < raw_.size(); ++i)
      samples_[i] = static_cast<float>(raw_[i]) / 32768.0F;
    levels_->measure(samples_, measured_);
    return true;
  }

  void draw(pixel::VerticalLSB& frame) const {
    std::fill(frame.Pix.begin(), frame.Pix.end(), std::uint8_t{0});
    const int height = bounds_.Dy();
    const int bottom = bounds_.Max.Y - 1;
    for (std::size_t b = 0; b < bar_.size(); ++b) {
      const int x0 = bounds_.Min.X + layout_.left + static_cast<int>(b) * layout_.step;
      const int bar = static_cast<int>(std::lround(bar_[b] * height));
      const int peak = static_cast<int>(std::lround(peak_[b] * height));
      for (int x = x0; x < x0 + layout_.width; ++x) {
        for (int y = bottom; y > bottom - bar; --y) frame.SetBit(x, y, true);
        if (peak > 0) frame.SetBit(x, bottom - peak + 1, true);
      }
    }
  }

  std::shared_ptr<audio::Tap> tap_;
  std::optional<platform::dsp::BandLevels> levels_;
  pixel::Rectangle bounds_;
  BarLayout layout_;
  std::vector<std::int16_t> raw_;
  std::vector<float> samples_;
  std::vector<float> measured_;
  // Heights as fractions of the panel's: what the bars show, and their peak marks.
  std::vector<double> bar_;
  std::vector<double> peak_;
  std::vector<Clock::time_point> peakAt_;  // when each peak was last reached
  std::uint64_t heard_ = 0;
  std::optional<Clock::time_point> lastHeard_;
  std::optional<Clock::time_point> lastFrame_;
};

}  // namespace

BarLayout barLayout(int panelWidth) {
  const int step = kBarWidth + kBarGap;
  const int count = std::max(0, (panelWidth + kBarGap) / step);
  const int used = count > 0 ? count * step - kBarGap : 0;
  return {count, (panelWidth - used) / 2, kBarWidth, step};
}

std::unique_ptr<Screen> NewSpectrum(audio::Stream& stream, pixel::Rectangle bounds) {
  const BarLayout layout = barLayout(bounds.Dx());
  const double hertz = static_cast<double>(stream.SampleRate().microHertz()) /
                       static_cast<double>(platform::text::Frequency::kMicroHertzPerHertz);
  auto levels = platform::dsp::BandLevels::Make({
      .sampleRateHz = hertz,
      .bands = static_cast<std::size_t>(layout.count),
      .lowHz = kSpectrumLowHz,
      .highHz = kSpectrumHighHz,
      .floorDb = kFloorDb,
      .ceilingDb = kCeilingDb,
  });
  if (!levels) {
    // The panel stays dark, and the source is not read for nothing.
    platform::log::root().warning("spectrum unavailable", {{"error", levels.error()}});
    return std::make_unique<Spectrum>(nullptr, std::nullopt, bounds);
  }
  return std::make_unique<Spectrum>(audio::Tap::Of(stream), std::move(*levels), bounds);
}

}  // namespace ostrel::visual
