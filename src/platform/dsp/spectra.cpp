#include "platform/dsp/spectra.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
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

// The wide spectrum: the smallest power of two that holds 40 ms at the rate, within 64 and
// 16384 samples, so that it follows the music closely.
std::size_t wideSize(double rateHz) {
  constexpr double kSpan = 0.040;
  std::size_t size = 64;
  while (size < 16384 && static_cast<double>(size) < rateHz * kSpan) size *= 2;
  return size;
}

// The fine spectrum is taken at the lowest rate, halving from the full one, that stays at or
// above this: its clean band, a quarter of its rate, then reaches 300 Hz or more, above every
// band whose width the wide spectrum's bins cannot resolve.
constexpr double kFineRateHz = 1200;
// Its window: the longest power of two of samples within this, the delay a low bar may have.
constexpr double kFineSpan = 0.200;

// Half-band filters: linear phase, the centre coefficient 1/2 and every other one zero, so
// that an output costs one multiply per pair of the rest (given here from the centre out).
// Halving a rate R keeps [0, F] clean when the filter holds [R/2 - F, R/2] down, the band
// that folds onto it; the halvings from the full rate down to the fine one have R = 8 F at the
// last, 16 F before it, and so on up. The cheapest filter that holds that band 64 dB down or
// more serves each: three taps from R = 128 F, seven (maximally flat) from 32 F (71 dB), and
// nineteen for the last two.
constexpr std::array<float, 1> kThreeTaps = {0.25F};
constexpr std::array<float, 2> kSevenTaps = {9.0F / 32, -1.0F / 32};

// 19 taps, a Kaiser window (beta 7) over the ideal half-band response: flat within 0.001 dB
// up to R/8 and 71 dB down from 3R/8.
std::vector<float> nineteenTaps() {
  constexpr int kReach = 9;  // taps each side of the centre
  constexpr double kBeta = 7;
  std::vector<double> h;
  double sum = 0;
  for (int n = 1; n <= kReach; n += 2) {
    const double x = n / 2.0;
    const double ideal = 0.5 * std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double r = static_cast<double>(n) / kReach;
    const double w =
        std::cyl_bessel_i(0.0, kBeta * std::sqrt(1 - r * r)) / std::cyl_bessel_i(0.0, kBeta);
    h.push_back(ideal * w);
    sum += ideal * w;
  }
  // Scaled so that a constant passes unchanged: 1/2 + 2 × (sum of the pairs) = 1.
  std::vector<float> pairs;
  pairs.reserve(h.size());
  for (const double c : h) pairs.push_back(static_cast<float>(c * 0.25 / sum));
  return pairs;
}

// Halves the rate of a stream of samples. Outputs fall on every other input sample; the
// samples before the first one count as silence.
class HalfBand {
 public:
  // Takes at most `chunk` samples a run.
  HalfBand(std::span<const float> pairs, std::size_t chunk)
      : pairs_(pairs.begin(), pairs.end()),
        reach_(2 * pairs_.size() - 1),
        buf_(2 * reach_ + chunk) {
    clear();
  }

  // Filters `in`, which follows the samples before, into `out` (room for half of `in` and
  // one more); returns the number of outputs.
  template <typename T>
  std::size_t run(std::span<const T> in, float* out) {
    if constexpr (std::is_same_v<T, std::int16_t>) {
      if (pairs_.size() == 1) return threeTaps(in, out);
    }
    std::copy(in.begin(), in.end(), buf_.begin() + static_cast<std::ptrdiff_t>(held_));
    const std::size_t end = held_ + in.size();
    std::size_t made = 0;
    switch (pairs_.size()) {
      case 1:
        made = filter<1>(end, out);
        break;
      case 2:
        made = filter<2>(end, out);
        break;
      default:
        made = filter<5>(end, out);
        break;
    }
    // Keep what the next outputs reach back to.
    const std::size_t from = next_ - reach_;
    std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(from),
              buf_.begin() + static_cast<std::ptrdiff_t>(end), buf_.begin());
    held_ = end - from;
    next_ = reach_;
    return made;
  }

  void clear() {
    std::fill(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(reach_), 0.0F);
    held_ = reach_;
    next_ = reach_;
    before_ = 0;
    centre_.reset();
  }

  // Input samples that an output depends on.
  std::size_t length() const { return 2 * reach_ + 1; }

 private:
  template <std::size_t Pairs>
  std::size_t filter(std::size_t end, float* out) {
    const float* x = buf_.data();
    float c[Pairs];
    std::copy_n(pairs_.begin(), Pairs, c);
    std::size_t made = 0;
    std::size_t at = next_;
    for (; at + reach_ < end; at += 2) {
      float acc = 0.5F * x[at];
      for (std::size_t i = 0; i < Pairs; ++i) acc += c[i] * (x[at - 1 - 2 * i] + x[at + 1 + 2 * i]);
      out[made++] = acc;
    }
    next_ = at;
    return made;
  }

  // Three taps on 16-bit samples, (before + 2 centre + after) / 4, summed in integers straight
  // from the input: the first halving, which sees every sample, spares converting each one.
  std::size_t threeTaps(std::span<const std::int16_t> in, float* out) {
    std::size_t made = 0;
    std::size_t i = 0;
    if (centre_ && !in.empty()) {
      out[made++] = static_cast<float>(before_ + 2 * *centre_ + in[0]) * 0.25F;
      before_ = in[0];
      centre_.reset();
      i = 1;
    }
    if (i + 1 < in.size()) {
      out[made++] = static_cast<float>(before_ + 2 * in[i] + in[i + 1]) * 0.25F;
      i += 2;
    }
    for (; i + 1 < in.size(); i += 2) {
      out[made++] = static_cast<float>(in[i - 1] + 2 * in[i] + in[i + 1]) * 0.25F;
    }
    if (i > 0) before_ = in[i - 1];
    if (i < in.size()) centre_ = in[i];
    return made;
  }

  std::vector<float> pairs_;
  std::size_t reach_;
  std::vector<float> buf_;
  // The three taps' state: the sample before the next output's centre, and that centre when
  // it came without the sample after it.
  std::int32_t before_ = 0;
  std::optional<std::int32_t> centre_;
  std::size_t held_ = 0;  // samples in buf_
  std::size_t next_ = 0;  // where the next output's centre lies in buf_
};

// Writes `in` over the oldest samples of `ring` (a power of two long) from `next` on.
template <typename T, typename U>
void toRing(std::span<const U> in, std::vector<T>& ring, std::size_t& next) {
  const std::size_t size = ring.size();
  const std::span<const U> kept = in.last(std::min(in.size(), size));
  const std::size_t head = std::min(kept.size(), size - next);
  std::copy_n(kept.begin(), head, ring.begin() + static_cast<std::ptrdiff_t>(next));
  std::copy(kept.begin() + static_cast<std::ptrdiff_t>(head), kept.end(), ring.begin());
  next = (next + kept.size()) & (size - 1);
}

// The newest `size` samples of a ring, through a Hann window and FFTW, as powers per bin.
struct Transform {
  std::size_t size = 0;
  double rateHz = 0;
  double topHz = 0;
  std::vector<float> window;  // times the scale of the ring's samples to full scale
  float norm = 0;             // from |X|² to the mean square, per bin
  std::unique_ptr<float, FreeFftw> in;
  std::unique_ptr<fftwf_complex, FreeFftw> out;
  std::unique_ptr<std::remove_pointer_t<fftwf_plan>, DestroyPlan> plan;
  std::vector<float> power;

  // `ring` holds the newest samples ending just before `next`.
  template <typename T>
  void run(const std::vector<T>& ring, std::size_t next) {
    float* x = in.get();
    const std::size_t first = size - next;  // the oldest sample is ring[next]
    for (std::size_t n = 0; n < first; ++n) x[n] = static_cast<float>(ring[next + n]) * window[n];
    for (std::size_t n = first; n < size; ++n) {
      x[n] = static_cast<float>(ring[n - first]) * window[n];
    }
    fftwf_execute(plan.get());
    const fftwf_complex* y = out.get();
    for (std::size_t k = 0; k < power.size(); ++k) {
      power[k] = (y[k][0] * y[k][0] + y[k][1] * y[k][1]) * norm;
    }
  }

  Spectra::Resolution resolution() const {
    return {rateHz, rateHz / static_cast<double>(size), topHz, power};
  }
};

Result<Transform> makeTransform(std::size_t size, double rateHz, double topHz, double scale) {
  Transform t;
  t.size = size;
  t.rateHz = rateHz;
  t.topHz = topHz;
  // A periodic Hann window: its sidelobes fall fast, so a loud band hardly leaks two bands
  // away.
  t.window.resize(size);
  double squares = 0;
  for (std::size_t n = 0; n < size; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(size));
    t.window[n] = static_cast<float>(w * scale);
    squares += w * w;
  }
  // A sine of amplitude A spreads A²/4 × size × squares over the bins of its positive
  // frequency; its mean square is A²/2.
  t.norm = static_cast<float>(2 / (static_cast<double>(size) * squares));
  t.power.assign(size / 2 + 1, 0.0F);
  t.in.reset(fftwf_alloc_real(size));
  t.out.reset(fftwf_alloc_complex(size / 2 + 1));
  if (!t.in || !t.out) return fail("no memory for a spectrum of " + std::to_string(size));
  {
    const std::lock_guard lock(planner());
    // Estimated, not measured: planning stays quick and the same plan comes every time.
    t.plan.reset(
        fftwf_plan_dft_r2c_1d(static_cast<int>(size), t.in.get(), t.out.get(), FFTW_ESTIMATE));
  }
  if (!t.plan) return fail("FFTW could not plan a transform of " + std::to_string(size));
  return t;
}

// Samples are fed through the filters this many at a time, so that their buffers stay small.
constexpr std::size_t kChunk = 1024;

}  // namespace

struct Spectra::State {
  double rateHz;
  Transform wide;
  std::vector<std::int16_t> wideRing;  // the newest samples at the full rate
  std::size_t wideNext = 0;
  bool hasFine = false;
  Transform fine;
  std::vector<HalfBand> halvings;
  std::vector<float> fineRing;  // the newest samples at the fine rate, in 16-bit units
  std::size_t fineNext = 0;
  // Each halving's output of a chunk.
  std::vector<std::vector<float>> stages;
  // How many samples lately fed were all zero (counted up to `span`), and how many the
  // analysis depends on.
  std::size_t zeros = 0;
  std::size_t span = 0;
  bool silent = true;
};

Result<Spectra> Spectra::Make(double sampleRateHz) {
  if (!(sampleRateHz > 0)) {
    return fail("sample rate of " + std::to_string(sampleRateHz) + " Hz has no spectrum");
  }
  auto s = std::make_unique<State>();
  s->rateHz = sampleRateHz;
  const std::size_t wideN = wideSize(sampleRateHz);
  auto wide = makeTransform(wideN, sampleRateHz, sampleRateHz / 2, 1.0 / 32768);
  if (!wide) return fail(wide.error());
  s->wide = std::move(*wide);
  s->wideRing.assign(wideN, 0);
  s->span = wideN;

  std::size_t halvings = 0;
  while (sampleRateHz / std::pow(2.0, halvings + 1) >= kFineRateHz) ++halvings;
  const double fineRate = sampleRateHz / std::pow(2.0, halvings);
  std::size_t fineN = 16;
  while (static_cast<double>(2 * fineN) <= kFineSpan * fineRate) fineN *= 2;
  // Only worth its cost when its bins are finer.
  if (fineRate / static_cast<double>(fineN) < sampleRateHz / static_cast<double>(wideN)) {
    auto fine =
        makeTransform(fineN, fineRate, halvings > 0 ? fineRate / 4 : fineRate / 2, 1.0 / 32768);
    if (!fine) return fail(fine.error());
    s->fine = std::move(*fine);
    s->hasFine = true;
    s->fineRing.assign(fineN, 0.0F);
    const std::vector<float> sharp = nineteenTaps();
    std::size_t span = 0;
    for (std::size_t i = 0; i < halvings; ++i) {
      // R over F for this halving: 8 at the last, doubling back towards the first.
      const std::size_t ratio = std::size_t{8} << (halvings - 1 - i);
      std::span<const float> pairs = sharp;
      if (ratio >= 32) pairs = kSevenTaps;
      if (ratio >= 128) pairs = kThreeTaps;
      const std::size_t chunk = (kChunk >> i) + 2;
      s->halvings.emplace_back(pairs, chunk);
      span += s->halvings.back().length() << i;
      s->stages.emplace_back(chunk / 2 + 1);
    }
    s->span = std::max(s->span, (fineN << halvings) + span);
  }
  s->zeros = s->span;
  return Spectra(std::move(s));
}

Spectra::Spectra(std::unique_ptr<State> state) : state_(std::move(state)) {}
Spectra::Spectra(Spectra&&) noexcept = default;
Spectra& Spectra::operator=(Spectra&&) noexcept = default;
Spectra::~Spectra() = default;

double Spectra::sampleRateHz() const {
  return state_->rateHz;
}

std::size_t Spectra::resolutions() const {
  return state_->hasFine ? 2 : 1;
}

Spectra::Resolution Spectra::resolution(std::size_t i) const {
  return i == 0 ? state_->wide.resolution() : state_->fine.resolution();
}

void Spectra::feed(std::span<const std::int16_t> samples) {
  State& s = *state_;
  for (std::size_t at = 0; at < samples.size(); at += kChunk) {
    const auto part = samples.subspan(at, std::min(kChunk, samples.size() - at));
    const auto last =
        std::find_if(part.rbegin(), part.rend(), [](std::int16_t v) { return v != 0; });
    const auto trailing = static_cast<std::size_t>(last - part.rbegin());
    if (trailing == part.size() && s.zeros >= s.span) continue;  // silence on silence
    s.zeros = trailing == part.size() ? std::min(s.span, s.zeros + trailing) : trailing;

    toRing(part, s.wideRing, s.wideNext);
    if (!s.hasFine) continue;
    if (s.halvings.empty()) {
      toRing(part, s.fineRing, s.fineNext);
      continue;
    }
    std::size_t made = s.halvings[0].run(part, s.stages[0].data());
    for (std::size_t i = 1; i < s.halvings.size(); ++i) {
      made = s.halvings[i].run(std::span<const float>(s.stages[i - 1].data(), made),
                               s.stages[i].data());
    }
    toRing(std::span<const float>(s.stages.back().data(), made), s.fineRing, s.fineNext);
  }
}

void Spectra::analyse() {
  State& s = *state_;
  if (s.zeros >= s.span) {
    if (!s.silent) {
      std::ranges::fill(s.wide.power, 0.0F);
      std::ranges::fill(s.fine.power, 0.0F);
    }
    s.silent = true;
    return;
  }
  s.silent = false;
  s.wide.run(s.wideRing, s.wideNext);
  if (s.hasFine) s.fine.run(s.fineRing, s.fineNext);
}

void Spectra::clear() {
  State& s = *state_;
  std::ranges::fill(s.wideRing, std::int16_t{0});
  std::ranges::fill(s.fineRing, 0.0F);
  for (HalfBand& h : s.halvings) h.clear();
  s.zeros = s.span;
}

bool Spectra::silent() const {
  return state_->silent;
}

}  // namespace platform::dsp
