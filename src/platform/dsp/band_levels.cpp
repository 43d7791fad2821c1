#include "platform/dsp/band_levels.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace platform::dsp {
namespace {

// FFTW's planner keeps global state: plans are made and destroyed under this lock only.
std::mutex& planner() {
  static std::mutex lock;
  return lock;
}

struct FreeFftw {
  void operator()(void* p) const { fftwf_free(p); }
};
struct DestroyPlan {
  void operator()(fftwf_plan plan) const {
    const std::lock_guard lock(planner());
    fftwf_destroy_plan(plan);
  }
};

// The smallest power of two that holds 40 ms at the rate, within 64 and 16384 samples.
std::size_t sizeFor(double sampleRateHz) {
  constexpr double kSpan = 0.040;
  std::size_t size = 64;
  while (size < 16384 && static_cast<double>(size) < sampleRateHz * kSpan) size *= 2;
  return size;
}

// Where a band finds its power: the sum over the bins [first, end) whose centres it spans,
// or, for a band narrower than a bin, the power read between the two bins around its centre.
struct BandBins {
  std::size_t first = 0;
  std::size_t end = 0;
  double centre = 0;  // in bins; used when first == end
};

}  // namespace

struct BandLevels::State {
  BandScale scale;
  std::size_t size;
  std::vector<float> window;
  std::vector<BandBins> bins;
  std::vector<float> power;  // per bin, up to the last a band reads
  double offsetDb;           // what turns 10·log10(power) into decibels of full scale
  double floorDb;
  double rangeDb;
  std::unique_ptr<float, FreeFftw> in;
  std::unique_ptr<fftwf_complex, FreeFftw> out;
  std::unique_ptr<std::remove_pointer_t<fftwf_plan>, DestroyPlan> plan;
};

Result<BandLevels> BandLevels::Make(const Options& o) {
  const double highHz = std::min(o.highHz, o.sampleRateHz / 2);
  if (o.bands == 0) return fail("a spectrum needs at least one band");
  if (!(o.lowHz > 0) || !(highHz >= 2 * o.lowHz)) {
    return fail("sample rate of " + std::to_string(o.sampleRateHz) +
                " Hz is too low for a spectrum from " + std::to_string(o.lowHz) + " Hz");
  }
  if (!(o.ceilingDb > o.floorDb)) return fail("the decibel range of a spectrum is empty");

  const std::size_t size = sizeFor(o.sampleRateHz);
  const double binHz = o.sampleRateHz / static_cast<double>(size);
  BandScale scale(o.bands, o.lowHz, highHz);

  std::vector<BandBins> bins(o.bands);
  std::size_t lastBin = 1;
  for (std::size_t b = 0; b < o.bands; ++b) {
    const double lo = scale.edge(b) / binHz;
    const double hi = scale.edge(b + 1) / binHz;
    bins[b].first = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(lo)));
    bins[b].end = std::min(size / 2 + 1, static_cast<std::size_t>(std::ceil(hi)));
    bins[b].end = std::max(bins[b].end, bins[b].first);
    bins[b].centre = std::sqrt(lo * hi);
    lastBin = std::max({lastBin, bins[b].end, static_cast<std::size_t>(bins[b].centre) + 2});
  }
  lastBin = std::min(lastBin, size / 2 + 1);

  // A periodic Hann window: its sidelobes fall fast, so a loud band hardly leaks an octave away.
  std::vector<float> window(size);
  double sum = 0;
  for (std::size_t n = 0; n < size; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(size));
    window[n] = static_cast<float>(w);
    sum += w;
  }
  // A full-scale sine on a bin's centre gives that bin a magnitude of half the window's sum.
  const double reference = sum / 2;

  auto state = std::make_unique<State>(State{
      .scale = scale,
      .size = size,
      .window = std::move(window),
      .bins = std::move(bins),
      .power = std::vector<float>(lastBin, 0.0F),
      .offsetDb = -20 * std::log10(reference),
      .floorDb = o.floorDb,
      .rangeDb = o.ceilingDb - o.floorDb,
      .in = std::unique_ptr<float, FreeFftw>(fftwf_alloc_real(size)),
      .out = std::unique_ptr<fftwf_complex, FreeFftw>(fftwf_alloc_complex(size / 2 + 1)),
      .plan = nullptr,
  });
  if (!state->in || !state->out) return fail("no memory for a spectrum of " + std::to_string(size));
  {
    const std::lock_guard lock(planner());
    // Estimated, not measured: planning stays quick and the same plan comes every time.
    state->plan.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(size), state->in.get(),
                                            state->out.get(), FFTW_ESTIMATE));
  }
  if (!state->plan) return fail("FFTW could not plan a transform of " + std::to_string(size));
  return BandLevels(std::move(state));
}

BandLevels::BandLevels(std::unique_ptr<State> state) : state_(std::move(state)) {}
BandLevels::BandLevels(BandLevels&&) noexcept = default;
BandLevels& BandLevels::operator=(BandLevels&&) noexcept = default;
BandLevels::~BandLevels() = default;

std::size_t BandLevels::size() const {
  return state_->size;
}

const BandScale& BandLevels::scale() const {
  return state_->scale;
}

void BandLevels::measure(std::span<const float> samples, std::span<float> levels) {
  State& s = *state_;
  float* in = s.in.get();
  const std::size_t n = std::min(samples.size(), s.size);
  // Too few samples count as silence before them.
  std::fill(in, in + (s.size - n), 0.0F);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = s.size - n + i;
    in[at] = samples[samples.size() - n + i] * s.window[at];
  }
  fftwf_execute(s.plan.get());

  const fftwf_complex* out = s.out.get();
  for (std::size_t k = 1; k < s.power.size(); ++k) {
    s.power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
  }
  const std::size_t count = std::min(levels.size(), s.bins.size());
  for (std::size_t b = 0; b < count; ++b) {
    const BandBins& bins = s.bins[b];
    double power = 0;
    if (bins.first < bins.end) {
      for (std::size_t k = bins.first; k < bins.end; ++k) power += s.power[k];
    } else {
      const auto k = static_cast<std::size_t>(bins.centre);
      const double frac = bins.centre - static_cast<double>(k);
      power = s.power[k] * (1 - frac) + s.power[k + 1] * frac;
    }
    const double db =
        10 * std::log10(std::max(power, std::numeric_limits<double>::min())) + s.offsetDb;
    levels[b] = static_cast<float>(std::clamp((db - s.floorDb) / s.rangeDb, 0.0, 1.0));
  }
}

}  // namespace platform::dsp
