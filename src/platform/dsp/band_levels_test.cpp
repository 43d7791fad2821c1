#include "platform/dsp/band_levels.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "platform/dsp/spectra.h"

namespace platform::dsp {
namespace {

constexpr double kRate = 44100;
constexpr std::size_t kBands = 32;
// A frame of the panels at 15 frames a second.
constexpr std::size_t kFrame = 2940;
// Levels read on a range wide enough that nothing is cut, as decibels of full scale.
constexpr double kFloor = -150;
constexpr double kCeiling = 10;

using Samples = std::vector<std::int16_t>;

// A sine by the recurrence sin((i+1)w) = 2 cos(w) sin(iw) - sin((i-1)w): one call of the
// library a tone, not one a sample, which counts on an emulated 32-bit ARM, whose libm is
// soft-float. Its error after 65536 samples is far below a 16-bit step.
Samples sine(std::size_t n, double hz, double amplitude, double rate = kRate) {
  Samples out(n);
  const double w = 2 * std::numbers::pi * hz / rate;
  const double twice = 2 * std::cos(w);
  double before = -std::sin(w);
  double now = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::int16_t>(std::lround(32767 * amplitude * now));
    const double next = twice * now - before;
    before = now;
    now = next;
  }
  return out;
}

// Pink noise (the same power in every octave), the same on every run: uniform white noise from
// a seeded generator through a filter whose response falls 3 dB an octave within 0.05 dB over
// the whole audio range at this rate. `rms` is its level against full scale.
Samples pinkNoise(std::size_t n, double rms) {
  std::mt19937 random(16);
  std::vector<double> pink(n);
  double b[7] = {};
  double squares = 0;
  for (double& p : pink) {
    const double white = static_cast<double>(random()) / 2147483648.0 - 1;
    b[0] = 0.99886 * b[0] + white * 0.0555179;
    b[1] = 0.99332 * b[1] + white * 0.0750759;
    b[2] = 0.96900 * b[2] + white * 0.1538520;
    b[3] = 0.86650 * b[3] + white * 0.3104856;
    b[4] = 0.55000 * b[4] + white * 0.5329522;
    b[5] = -0.7616 * b[5] - white * 0.0168980;
    p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
    b[6] = white * 0.115926;
    squares += p * p;
  }
  const double gain = rms / std::sqrt(squares / static_cast<double>(n));
  Samples out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::int16_t>(std::lround(32767 * std::clamp(pink[i] * gain, -1.0, 1.0)));
  }
  return out;
}

// What each band holds by a long analysis: Hann-windowed transforms of 65536 samples (0.67 Hz
// bins, far finer than any band), half overlapping over the whole signal, their powers averaged,
// each band summing the bins whose centres it spans; in decibels of a full-scale sine.
std::vector<double> reference(const Samples& signal, const BandScale& scale) {
  constexpr std::size_t kSize = 65536;
  // Made once for every call: 65536 cosines are slow on an emulated 32-bit ARM.
  static const std::vector<double> window = [] {
    std::vector<double> hann(kSize);
    for (std::size_t n = 0; n < kSize; ++n) {
      hann[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / kSize);
    }
    return hann;
  }();
  double squares = 0;
  for (const double w : window) squares += w * w;
  float* in = fftwf_alloc_real(kSize);
  fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_ESTIMATE);
  std::vector<double> power(kSize / 2 + 1, 0);
  int segments = 0;
  for (std::size_t at = 0; at + kSize <= signal.size(); at += kSize / 2, ++segments) {
    for (std::size_t n = 0; n < kSize; ++n) {
      in[n] = static_cast<float>(signal[at + n] / 32768.0 * window[n]);
    }
    fftwf_execute(plan);
    for (std::size_t k = 1; k < power.size(); ++k) {
      power[k] += 2 * (out[k][0] * out[k][0] + out[k][1] * out[k][1]) / (kSize * squares);
    }
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  std::vector<double> db;
  for (std::size_t b = 0; b < scale.bands(); ++b) {
    const double low = scale.edge(b);
    const double high = scale.edge(b + 1);
    double sum = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
      const double hz = static_cast<double>(k) * kRate / kSize;
      if (hz >= low && hz < high) sum += power[k] / segments;
    }
    db.push_back(10 * std::log10(2 * sum));
  }
  return db;
}

// The spectra of 44.1 kHz (or another rate) and the 32 bands of a 128-column panel over them,
// read unclipped.
struct Analyser {
  explicit Analyser(double rate = kRate)
      : spectra(*Spectra::Make(rate)), levels(*BandLevels::Make(spectra, options())) {}

  static BandLevels::Options options() {
    return {.bands = kBands, .floorDb = kFloor, .ceilingDb = kCeiling};
  }

  // Feeds `signal` frame by frame as the screen takes it, analysing after each frame, and
  // returns each band's level in decibels after the last frame; with `from`, the power
  // averaged over the frames that end after that many samples.
  std::vector<double> play(const Samples& signal, std::size_t from = SIZE_MAX) {
    std::vector<float> out(kBands);
    std::vector<double> sum(kBands, 0);
    int frames = 0;
    for (std::size_t at = 0; at < signal.size(); at += kFrame) {
      const std::size_t n = std::min(kFrame, signal.size() - at);
      spectra.feed(std::span(signal).subspan(at, n));
      spectra.analyse();
      levels.measure(spectra, out);
      if (at + n < from && at + n < signal.size()) continue;
      ++frames;
      for (std::size_t b = 0; b < kBands; ++b) {
        sum[b] += std::pow(10.0, (kFloor + out[b] * (kCeiling - kFloor)) / 10);
      }
    }
    std::vector<double> db(kBands);
    for (std::size_t b = 0; b < kBands; ++b) db[b] = 10 * std::log10(sum[b] / frames);
    return db;
  }

  Spectra spectra;
  BandLevels levels;
};

double centre(const BandScale& scale, std::size_t band) {
  return std::sqrt(scale.edge(band) * scale.edge(band + 1));
}

TEST(BandScale, BandsShareOctavesEvenlyAndHoldTheirEdges) {
  const BandScale scale(32, 40, 16000);
  EXPECT_DOUBLE_EQ(scale.edge(0), 40);
  EXPECT_DOUBLE_EQ(scale.edge(32), 16000);
  // Every band spans the same ratio.
  EXPECT_NEAR(scale.edge(1) / scale.edge(0), scale.edge(32) / scale.edge(31), 1e-9);
  EXPECT_EQ(scale.bandOf(40), 0U);
  EXPECT_EQ(scale.bandOf(scale.edge(17)), 17U);
  EXPECT_EQ(scale.bandOf(std::nextafter(scale.edge(17), 0.0)), 16U);
  EXPECT_EQ(scale.bandOf(15999.9), 31U);
  EXPECT_FALSE(scale.bandOf(39.9).has_value());
  EXPECT_FALSE(scale.bandOf(16000).has_value());
}

// Every band from 40 Hz up resolves a tone at its centre: the low ones from the fine spectrum,
// whose bins are narrower than they are.
TEST(BandLevels, AToneAtEachBandsCentreLightsThatBarAloneAtTheLevelOfALongAnalysis) {
  Analyser a;
  const BandScale& scale = a.levels.scale();
  EXPECT_EQ(a.levels.resolutionOf(0), 1U);
  EXPECT_EQ(a.levels.resolutionOf(kBands - 1), 0U);
  for (std::size_t band = 0; band < kBands; ++band) {
    const double hz = centre(scale, band);
    SCOPED_TRACE(testing::Message() << "band " << band << ", " << hz << " Hz");
    a.spectra.clear();
    const Samples tone = sine(65536, hz, 0.5);
    const std::vector<double> got = a.play(tone);
    const std::vector<double> want = reference(tone, scale);
    EXPECT_EQ(std::max_element(got.begin(), got.end()) - got.begin(), static_cast<long>(band));
    EXPECT_NEAR(got[band], want[band], 2.0);
    for (std::size_t other = 0; other < kBands; ++other) {
      if (other + 2 <= band || other >= band + 2) {
        EXPECT_LE(got[other], got[band] - 12) << "band " << other;
      }
    }
  }
}

TEST(BandLevels, PinkNoiseLightsEveryBarAlikeAndAsALongAnalysisDoes) {
  Analyser a;
  // Ten seconds: a band of 8 Hz seen through 0.2 s has few degrees of freedom in a frame, so
  // the frames' powers are averaged, as the long analysis averages its transforms.
  const Samples noise = pinkNoise(441000, 0.1);
  const std::vector<double> got = a.play(noise, 22050);
  const std::vector<double> want = reference(noise, a.levels.scale());
  double mean = 0;
  for (const double g : got) mean += g / kBands;
  for (std::size_t band = 0; band < kBands; ++band) {
    SCOPED_TRACE(testing::Message() << "band " << band);
    EXPECT_NEAR(got[band], mean, 3.0);
    EXPECT_NEAR(got[band], want[band], 2.0);
  }
}

// The fine spectrum hears the sound through filters that halve the rate five times; a loud
// tone that a halving would fold onto a low band must not light it.
TEST(BandLevels, ToneThatDecimationWouldFoldDownLightsNoLowBar) {
  Analyser a;
  const Spectra::Resolution fine = a.spectra.resolution(1);
  const double low = centre(a.levels.scale(), 2);
  for (const double hz : {fine.rateHz - low, fine.rateHz + low, 2 * fine.rateHz - low,
                          4 * fine.rateHz + low, 8 * fine.rateHz - low, kRate / 2 - low}) {
    SCOPED_TRACE(testing::Message() << hz << " Hz");
    a.spectra.clear();
    const std::vector<double> got = a.play(sine(22050, hz, 1.0));
    for (std::size_t band = 0; band < kBands && a.levels.resolutionOf(band) == 1; ++band) {
      EXPECT_LT(got[band], -60) << "band " << band;
    }
  }
}

// Other rates reach the fine spectrum dividing by other powers of two, from 2 at 11 kHz to 32 at
// 384 kHz, where halvings follow: a low tone lights its bar at its level, and a loud tone that
// a division would fold onto the low bands lights none of them.
TEST(BandLevels, AtEveryRateALowToneLightsItsBarAndFoldedTonesNone) {
  for (const double rate : {11025.0, 22050.0, 48000.0, 96000.0, 192000.0, 384000.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    Analyser a(rate);
    const auto samples = static_cast<std::size_t>(rate / 2);
    constexpr std::size_t kLow = 2;
    const double low = centre(a.levels.scale(), kLow);
    const std::vector<double> tone = a.play(sine(samples, low, 0.5, rate));
    EXPECT_EQ(std::max_element(tone.begin(), tone.end()) - tone.begin(), static_cast<long>(kLow));
    EXPECT_NEAR(tone[kLow], 20 * std::log10(0.5), 2.0);
    const double divided = 4 * a.spectra.resolution(1).rateHz;
    for (const double hz : {divided - low, divided + low, rate / 2 - low}) {
      SCOPED_TRACE(testing::Message() << hz << " Hz");
      a.spectra.clear();
      const std::vector<double> got = a.play(sine(samples, hz, 1.0, rate));
      for (std::size_t band = 0; band < kBands && a.levels.resolutionOf(band) == 1; ++band) {
        EXPECT_LT(got[band], -60) << "band " << band;
      }
    }
  }
}

TEST(BandLevels, LevelsReadTheirDecibelsOnTheRangeAndSilenceReadsNothing) {
  auto spectra = Spectra::Make(kRate);
  ASSERT_TRUE(spectra.has_value()) << spectra.error().message();
  auto levels = BandLevels::Make(*spectra, {.bands = kBands});
  ASSERT_TRUE(levels.has_value()) << levels.error().message();
  const struct {
    double hz;
    double amplitude;
    double want;  // on the range -60 dB … 0 dB
  } cases[] = {
      {1000, 1.0, 1.0},  {1000, 0.1, 2.0 / 3},  {1000, 0.01, 1.0 / 3},
      {60, 0.5, 0.9},    {3000, 0.5, 0.9},      {12000, 0.5, 0.9},
      {440, 0.001, 0.0}, {7000, 1.0 / 32, 0.5}, {45, 0.1, 2.0 / 3},
  };
  std::vector<float> out(kBands);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.amplitude);
    spectra->clear();
    spectra->feed(sine(16384, c.hz, c.amplitude));
    spectra->analyse();
    levels->measure(*spectra, out);
    EXPECT_NEAR(out[*levels->scale().bandOf(c.hz)], c.want, 2.0 / 60);
  }

  // Silence, fed or not, reads nothing; so does sound once silence has filled every window.
  spectra->clear();
  spectra->analyse();
  std::ranges::fill(out, 1.0F);
  levels->measure(*spectra, out);
  EXPECT_TRUE(spectra->silent());
  EXPECT_EQ(out, std::vector<float>(kBands, 0.0F));
  spectra->feed(sine(100, 1000, 0.5));
  spectra->analyse();
  EXPECT_FALSE(spectra->silent());
  spectra->feed(Samples(44100, 0));
  spectra->analyse();
  levels->measure(*spectra, out);
  EXPECT_TRUE(spectra->silent());
  EXPECT_EQ(out, std::vector<float>(kBands, 0.0F));
}

// The filters carry their state from one feed to the next: however the sound is cut up, the
// spectra are the same, to the bit.
TEST(Spectra, SoundFedInPiecesOfAnySizeGivesTheSameSpectra) {
  Samples sound = sine(20000, 50, 0.3);
  const Samples high = pinkNoise(sound.size(), 0.1);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    sound[i] = static_cast<std::int16_t>(sound[i] + high[i]);
  }
  auto whole = Spectra::Make(kRate);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  whole->feed(sound);
  whole->analyse();
  for (const std::size_t piece : {1, 7, 333, 1025, 1500}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    auto pieces = Spectra::Make(kRate);
    ASSERT_TRUE(pieces.has_value()) << pieces.error().message();
    for (std::size_t at = 0; at < sound.size(); at += piece) {
      pieces->feed(std::span(sound).subspan(at, std::min(piece, sound.size() - at)));
    }
    pieces->analyse();
    for (std::size_t r = 0; r < whole->resolutions(); ++r) {
      const auto want = whole->resolution(r).power;
      const auto got = pieces->resolution(r).power;
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()))
          << "resolution " << r;
    }
  }
}

TEST(BandLevels, RefusesWhatItCannotMeasure) {
  EXPECT_FALSE(Spectra::Make(0).has_value());
  const auto make = [](double rate, BandLevels::Options options) -> Result<BandLevels> {
    auto spectra = Spectra::Make(rate);
    if (!spectra) return fail(spectra.error());
    return BandLevels::Make(*spectra, options);
  };
  EXPECT_FALSE(make(kRate, {.bands = 0}).has_value());
  // Below 160 Hz no octave above 40 Hz fits under the Nyquist frequency.
  EXPECT_FALSE(make(159, {.bands = 8}).has_value());
  EXPECT_FALSE(make(kRate, {.bands = 8, .floorDb = 0, .ceilingDb = 0}).has_value());
  // A low rate keeps its bands under its Nyquist frequency.
  auto low = make(8000, {.bands = 8});
  ASSERT_TRUE(low.has_value()) << low.error().message();
  EXPECT_DOUBLE_EQ(low->scale().edge(8), 4000);
}

}  // namespace
}  // namespace platform::dsp
