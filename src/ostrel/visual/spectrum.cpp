#include "ostrel/visual/spectrum.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/audio/shared_by_stream.h"
#include "ostrel/audio/tap.h"
#include "platform/dsp/band_levels.h"
#include "platform/dsp/spectra.h"
#include "platform/error/error.h"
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
// How fast bars and peak marks fall, in panel heights per second, and how long a peak holds
// (whole milliseconds, so that the time since compares as integers: turning the clock's 64-bit
// count to floating point is a call into software on ARMv6).
constexpr double kBarFall = 1.25;
constexpr double kPeakFall = 0.5;
constexpr std::chrono::milliseconds kPeakHold{500};

// What the spectra of one stream share, so that however many panels show it the sound is
// analysed once a frame: the stream's tap, the spectra of its newest samples, and the band
// levels of each width of panel read from them. The stream starts being read when the first
// of them is drawn. Used from the controller's thread only.
class Listening {
 public:
  // The one of `stream`, made for the first spectrum of it and kept while any holds it.
  static platform::Result<std::shared_ptr<Listening>> Of(audio::Stream& stream) {
    return all().of(stream, [&]() -> platform::Result<std::shared_ptr<Listening>> {
      const double hertz = static_cast<double>(stream.SampleRate().microHertz()) /
                           static_cast<double>(platform::text::Frequency::kMicroHertzPerHertz);
      auto spectra = platform::dsp::Spectra::Make(hertz);
      if (!spectra) return platform::fail(spectra.error());
      return std::make_shared<Listening>(stream, std::move(*spectra));
    });
  }

  Listening(audio::Stream& stream, platform::dsp::Spectra spectra)
      : stream_(&stream), spectra_(std::move(spectra)) {}
  ~Listening() { all().forget(*stream_); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

  // The layout of `bands` bands, by the index that levels() takes.
  platform::Result<std::size_t> layout(std::size_t bands) {
    for (std::size_t i = 0; i < layouts_.size(); ++i) {
      if (layouts_[i].measured.size() == bands) return i;
    }
    auto levels = platform::dsp::BandLevels::Make(spectra_, {
                                                                .bands = bands,
                                                                .lowHz = kSpectrumLowHz,
                                                                .highHz = kSpectrumHighHz,
                                                                .floorDb = kFloorDb,
                                                                .ceilingDb = kCeilingDb,
                                                            });
    if (!levels) return platform::fail(levels.error());
    layouts_.push_back({std::move(*levels), std::vector<float>(bands, 0.0F), 0});
    return layouts_.size() - 1;
  }

  // The levels of layout `i` in the frame at `now`; none when no samples have come for a
  // while. The first call of a frame takes the samples that came and analyses them.
  const std::vector<float>* levels(std::size_t i, Clock::time_point now) {
    if (frame_ != now) listen(now);
    if (!playing_) return nullptr;
    Layout& l = layouts_[i];
    if (l.analysis != analyses_) {
      l.levels.measure(spectra_, l.measured);
      l.analysis = analyses_;
    }
    return &l.measured;
  }

  // No panel shows the spectrum (the player went away): the samples that come meanwhile are
  // dropped, unmixed, until the next frame drawn.
  void hide() {
    if (tap_) tap_->keep(false);
    hidden_ = true;
    frame_.reset();
  }

 private:
  static audio::SharedByStream<Listening>& all() {
    static auto* const shared =
        new audio::SharedByStream<Listening>;  // never destroyed, like the taps'
    return *shared;
  }

  struct Layout {
    platform::dsp::BandLevels levels;
    std::vector<float> measured;
    std::uint64_t analysis;  // of analyses_ that measured holds
  };

  void listen(Clock::time_point now) {
    frame_ = now;
    if (!tap_) {
      tap_ = audio::Tap::Of(*stream_);
      fresh_.resize(audio::Tap::kCapacity);
    }
    if (hidden_) {
      // What was heard before the panels went away is no part of the picture now.
      hidden_ = false;
      tap_->keep(true);
      tap_->since(heard_, {});
      spectra_.clear();
      lastHeard_.reset();
    }
    const std::span<const std::int16_t> fresh = tap_->since(heard_, fresh_);
    if (!fresh.empty()) {
      spectra_.feed(fresh);
      lastHeard_ = now;
    }
    playing_ = lastHeard_ && now - *lastHeard_ <= kQuiet;
    if (playing_ && !fresh.empty()) {
      spectra_.analyse();
      ++analyses_;
    }
  }

  audio::Stream* stream_;
  platform::dsp::Spectra spectra_;
  std::vector<Layout> layouts_;
  std::shared_ptr<audio::Tap> tap_;  // from the first frame drawn
  std::vector<std::int16_t> fresh_;  // the samples new to a frame, made with the tap
  std::uint64_t heard_ = 0;          // samples taken from the tap
  std::uint64_t analyses_ = 1;       // counts the analyses, so that layouts know theirs
  std::optional<Clock::time_point> frame_;
  std::optional<Clock::time_point> lastHeard_;
  bool playing_ = false;
  bool hidden_ = false;
};

// The rows of a height given as a fraction (0 to 1) of `height`, rounded as std::lround does,
// which on ARMv6 is a call into software floating point.
int rows(double fraction, int height) {
  const double exact = fraction * height;
  const auto whole = static_cast<int>(exact);
  return exact - whole >= 0.5 ? whole + 1 : whole;
}

class Spectrum final : public Screen {
 public:
  Spectrum(std::shared_ptr<Listening> listening, std::size_t layout, pixel::Rectangle bounds)
      : listening_(std::move(listening)),
        layoutIndex_(layout),
        bounds_(bounds),
        layout_(barLayout(bounds.Dx())) {
    const auto bars = static_cast<std::size_t>(layout_.count);
    bar_.assign(bars, 0.0);
    peak_.assign(bars, 0.0);
    peakAt_.assign(bars, Clock::time_point{});
  }

  // The picture follows the samples alone: a paused or stopped player writes none.
  void Update(const player::Status&, Clock::time_point) override {}

  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override {
    const std::vector<float>* measured =
        listening_ ? listening_->levels(layoutIndex_, now) : nullptr;
    const Seconds since =
        lastFrame_ ? std::clamp(Seconds(now - *lastFrame_), Seconds{0}, Seconds{1}) : Seconds{0};
    lastFrame_ = now;
    for (std::size_t b = 0; b < bar_.size(); ++b) {
      const double target = measured ? (*measured)[b] : 0.0;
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

  void Hide() override {
    if (listening_) listening_->hide();
  }

 private:
  void draw(pixel::VerticalLSB& frame) const {
    std::fill(frame.Pix.begin(), frame.Pix.end(), std::uint8_t{0});
    const int height = bounds_.Dy();
    for (std::size_t b = 0; b < bar_.size(); ++b) {
      const int x0 = bounds_.Min.X + layout_.left + static_cast<int>(b) * layout_.step;
      const int bar = rows(bar_[b], height);
      const int peak = rows(peak_[b], height);
      const int x1 = x0 + layout_.width;
      const int top = bounds_.Max.Y - bar;
      const int mark = bounds_.Max.Y - peak;  // below the panel while there is no peak
      // A mark on its bar or just above it is lit with the bar, as one rectangle.
      const bool apart = mark < top - 1;
      const int from = apart ? top : std::min(top, mark);
      if (from < bounds_.Max.Y) {
        frame.LightRect(platform::raster::Rect(x0, from, x1, bounds_.Max.Y));
      }
      if (apart) frame.LightRect(platform::raster::Rect(x0, mark, x1, mark + 1));
    }
  }

  std::shared_ptr<Listening> listening_;
  std::size_t layoutIndex_;
  pixel::Rectangle bounds_;
  BarLayout layout_;
  // Heights as fractions of the panel's: what the bars show, and their peak marks.
  std::vector<double> bar_;
  std::vector<double> peak_;
  std::vector<Clock::time_point> peakAt_;  // when each peak was last reached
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
  const auto bands = static_cast<std::size_t>(barLayout(bounds.Dx()).count);
  platform::Result<std::shared_ptr<Listening>> listening = Listening::Of(stream);
  platform::Result<std::size_t> layout =
      listening ? (*listening)->layout(bands) : platform::fail(listening.error());
  if (!layout) {
    // The panel stays dark, and the source is not read for nothing.
    platform::log::root().warning("spectrum unavailable", {{"error", layout.error()}});
    return std::make_unique<Spectrum>(nullptr, 0, bounds);
  }
  return std::make_unique<Spectrum>(std::move(*listening), *layout, bounds);
}

}  // namespace ostrel::visual
