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
// more serves each: seven taps (maximally flat) from R = 32 F (71 dB), and nineteen for the
// last two. The halvings before those are done at once by a decimator of another kind (Cic).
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

// Divides the rate of the 16-bit samples by a power of two at once, down to 16 F, in place of
// the halvings that would take it there: an order-3 CIC (cascaded integrator-comb) decimator,
// three running sums at the full rate and three differences at the divided one, in wrapping
// 32-bit integers, so that an output is exact and costs three additions per input sample. Its
// response, (sin(π f D / R) / (D sin(π f / R)))³ for a division by D, is zero on every multiple
// of the rate R / D it gives: what folds onto [0, F] from around them is held 70 dB down or
// more, and [0, F] itself droops by 0.06 dB at most. The samples before the first one count as
// silence.
class Cic {
 public:
  // The sums grow by factor³ over the samples' 16 bits: 32 keeps an output within 31 bits.
  static constexpr std::size_t kMaxFactor = 32;

  // `factor` is a power of two from 2 to kMaxFactor.
  explicit Cic(std::size_t factor)
      : factor_(factor), scale_(1.0F / static_cast<float>(factor * factor * factor)) {}

  // Filters `in`, which follows the samples before, into `out` (room for in.size() / factor
  // and one more), in 16-bit units; returns the number of outputs.
  std::size_t run(std::span<const std::int16_t> in, float* out) {
    const std::int16_t* at = in.data();
    const std::int16_t* const end = at + in.size();
    std::size_t made = 0;
    // The rest of a group begun in the samples before.
    for (; phase_ != 0 && at != end; ++at) {
      add(*at);
      if (++phase_ == factor_) {
        phase_ = 0;
        out[made++] = output();
      }
    }
    switch (factor_) {
      case 2:
        made += groups<2>(at, end, out + made);
        break;
      case 4:
        made += groups<4>(at, end, out + made);
        break;
      case 8:
        made += groups<8>(at, end, out + made);
        break;
      case 16:
        made += groups<16>(at, end, out + made);
        break;
      default:
        made += groups<kMaxFactor>(at, end, out + made);
        break;
    }
    for (; at != end; ++at, ++phase_) add(*at);
    return made;
  }

  void clear() {
    sums_ = {};
    combs_ = {};
    phase_ = 0;
  }

  // Input samples that an output depends on.
  std::size_t length() const { return 3 * (factor_ - 1) + 1; }

 private:
  // Whole groups of `Factor` samples from `at` on, as many as there are before `end`, with the
  // sums and combs held in registers; `at` moves past them.
  template <std::size_t Factor>
  std::size_t groups(const std::int16_t*& at, const std::int16_t* end, float* out) {
    auto [s1, s2, s3] = sums_;
    auto [c1, c2, c3] = combs_;
    const float scale = scale_;
    float* o = out;
    for (; static_cast<std::size_t>(end - at) >= Factor; at += Factor) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < Factor; ++k) {
        s1 += static_cast<std::uint32_t>(at[k]);
        s2 += s1;
        s3 += s2;
      }
      const std::uint32_t d1 = s3 - c1;
      const std::uint32_t d2 = d1 - c2;
      const std::uint32_t d3 = d2 - c3;
      c1 = s3;
      c2 = d1;
      c3 = d2;
      *o++ = static_cast<float>(static_cast<std::int32_t>(d3)) * scale;
    }
    sums_ = {s1, s2, s3};
    combs_ = {c1, c2, c3};
    return static_cast<std::size_t>(o - out);
  }

  void add(std::int16_t x) {
    sums_[0] += static_cast<std::uint32_t>(x);
    sums_[1] += sums_[0];
    sums_[2] += sums_[1];
  }

  // The combs over the latest sum: the output of the group that it ends.
  float output() {
    std::uint32_t v = sums_[2];
    for (std::uint32_t& before : combs_) {
      const std::uint32_t d = v - before;
      before = v;
      v = d;
    }
    return static_cast<float>(static_cast<std::int32_t>(v)) * scale_;
  }

  std::size_t factor_;
  float scale_;                           // from an output's sums to 16-bit units
  std::array<std::uint32_t, 3> sums_{};   // the integrators
  std::array<std::uint32_t, 3> combs_{};  // each comb's input at the output before
  std::size_t phase_ = 0;                 // samples summed since the latest output
};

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
    std::copy(in.begin(), in.end(), buf_.begin() + static_cast<std::ptrdiff_t>(held_));
    const std::size_t end = held_ + in.size();
    std::size_t made = 0;
    switch (pairs_.size()) {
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
  }

  // Input samples that an output depends on.
  std::size_t length() const { return 2 * reach_ + 1; }

 private:
  template <std::size_t Pairs>
  std::size_t filter(std::size_t end, float* out) {
    float c[Pairs];
    std::copy_n(pairs_.begin(), Pairs, c);
    // Centres from next_ on, each with `reach_` samples after it in the buffer.
    const float* x = buf_.data() + next_;
    const float* const last = buf_.data() + end - reach_;
    float* o = out;
    for (; x < last; x += 2) {
      float acc = 0.5F * x[0];
      for (std::size_t i = 0; i < Pairs; ++i) {
        const auto d = static_cast<std::ptrdiff_t>(2 * i + 1);
        acc += c[i] * (x[-d] + x[d]);
      }
      *o++ = acc;
    }
    next_ = static_cast<std::size_t>(x - buf_.data());
    return static_cast<std::size_t>(o - out);
  }

  std::vector<float> pairs_;
  std::size_t reach_;
  std::vector<float> buf_;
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
  // Times the scale of the ring's samples to full scale and the square root of what takes
  // |X|² to the mean square per bin, so that the powers need no more than |X|².
  std::vector<float> window;
  std::unique_ptr<float, FreeFftw> in;
  std::unique_ptr<fftwf_complex, FreeFftw> out;
  std::unique_ptr<std::remove_pointer_t<fftwf_plan>, DestroyPlan> plan;
  std::vector<float> power;

  // `ring` holds the newest samples ending just before `next`.
  template <typename T>
  void run(const std::vector<T>& ring, std::size_t next) {
    const std::size_t first = size - next;  // the oldest sample is ring[next]
    windowed(ring.data() + next, window.data(), first, in.get());
    windowed(ring.data(), window.data() + first, next, in.get() + first);
    fftwf_execute(plan.get());
    const float* y = out.get()[0];
    float* p = power.data();
    float* const end = p + power.size();
#pragma GCC unroll 4
    for (; p != end; ++p, y += 2) *p = y[0] * y[0] + y[1] * y[1];
  }

  Spectra::Resolution resolution() const {
    return {rateHz, rateHz / static_cast<double>(size), topHz, power};
  }

 private:
  template <typename T>
  static void windowed(const T* from, const float* w, std::size_t count, float* x) {
#pragma GCC unroll 4
    for (const T* const end = from + count; from != end; ++from, ++w, ++x) {
      *x = static_cast<float>(*from) * *w;
    }
  }
};

Result<Transform> makeTransform(std::size_t size, double rateHz, double topHz, double scale) {
  Transform t;
  t.size = size;
  t.rateHz = rateHz;
  t.topHz = topHz;
  // A periodic Hann window: its sidelobes fall fast, so a loud band hardly leaks two bands
  // away.
  const auto hann = [size](std::size_t n) {
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                static_cast<double>(size));
  };
  double squares = 0;
  for (std::size_t n = 0; n < size; ++n) {
    const double w = hann(n);
    squares += w * w;
  }
  // A sine of amplitude A spreads A²/4 × size × squares over the bins of its positive
  // frequency; its mean square is A²/2.
  const double root = std::sqrt(2 / (static_cast<double>(size) * squares));
  t.window.resize(size);
  for (std::size_t n = 0; n < size; ++n) t.window[n] = static_cast<float>(hann(n) * scale * root);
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
  // The way down to the fine rate: a division of the rate at once, then halvings.
  std::optional<Cic> cic;
  std::vector<float> cicOut;  // its output of a chunk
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
    // The CIC takes every halving but the last two, as many as it can.
    std::size_t divided = 0;
    while (divided + 2 < halvings && (std::size_t{2} << divided) <= Cic::kMaxFactor) ++divided;
    if (divided > 0) {
      span += s->cic.emplace(std::size_t{1} << divided).length();
      s->cicOut.resize((kChunk >> divided) + 1);
    }
    for (std::size_t i = divided; i < halvings; ++i) {
      // R over F for this halving: 8 at the last, doubling back towards the first.
      const std::size_t ratio = std::size_t{8} << (halvings - 1 - i);
      const std::span<const float> pairs = ratio >= 32 ? std::span<const float>(kSevenTaps) : sharp;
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
    std::size_t made = 0;
    const float* from = nullptr;
    if (s.cic) {
      made = s.cic->run(part, s.cicOut.data());
      from = s.cicOut.data();
    }
    for (std::size_t i = 0; i < s.halvings.size(); ++i) {
      made = from ? s.halvings[i].run(std::span<const float>(from, made), s.stages[i].data())
                  : s.halvings[i].run(part, s.stages[i].data());
      from = s.stages[i].data();
    }
    toRing(std::span<const float>(from, made), s.fineRing, s.fineNext);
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
  if (s.cic) s.cic->clear();
  for (HalfBand& h : s.halvings) h.clear();
  s.zeros = s.span;
}

bool Spectra::silent() const {
  return state_->silent;
}

}  // namespace platform::dsp
