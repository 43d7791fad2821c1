#include "platform/dsp/band_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::dsp {
namespace {

constexpr double kRate = 44100;
constexpr std::size_t kBands = 32;

std::vector<float> sine(std::size_t n, double hz, double amplitude) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  return out;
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

TEST(BandLevels, ASineReadsItsLevelInItsBandAndHardlyAnOctaveAway) {
  auto made = BandLevels::Make({.sampleRateHz = kRate, .bands = kBands});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  BandLevels& levels = *made;
  EXPECT_EQ(levels.size(), 2048U);

  const struct {
    double hz;
    double amplitude;
    double want;  // on the range -60 dB … 0 dB
  } cases[] = {
      {1000, 1.0, 1.0}, {1000, 0.1, 2.0 / 3}, {1000, 0.01, 1.0 / 3}, {250, 0.5, 0.9},
      {3000, 0.5, 0.9}, {12000, 0.5, 0.9},    {440, 0.001, 0.0},     {7000, 1.0 / 32, 0.5},
  };
  std::vector<float> out(kBands);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.amplitude);
    levels.measure(sine(levels.size(), c.hz, c.amplitude), out);
    const std::size_t band = *levels.scale().bandOf(c.hz);
    // A tone off a bin's centre spreads over two bins, which the band sums: within 2 dB.
    EXPECT_NEAR(out[band], c.want, 2.0 / 60);
    if (c.want == 0) continue;
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), static_cast<long>(band));
    for (double octave : {c.hz / 2, c.hz * 2}) {
      if (auto other = levels.scale().bandOf(octave)) {
        EXPECT_LT(out[*other], out[band] / 4);
      }
    }
  }
}

TEST(BandLevels, SilenceAndTooFewSamplesReadAsNothing) {
  auto made = BandLevels::Make({.sampleRateHz = kRate, .bands = kBands});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  std::vector<float> out(kBands, 1.0F);
  made->measure(std::vector<float>(made->size(), 0.0F), out);
  EXPECT_EQ(out, std::vector<float>(kBands, 0.0F));
  made->measure({}, out);
  EXPECT_EQ(out, std::vector<float>(kBands, 0.0F));
}

TEST(BandLevels, RefusesWhatItCannotMeasure) {
  EXPECT_FALSE(BandLevels::Make({.sampleRateHz = kRate, .bands = 0}).has_value());
  // Below 160 Hz no octave above 40 Hz fits under the Nyquist frequency.
  EXPECT_FALSE(BandLevels::Make({.sampleRateHz = 159, .bands = 8}).has_value());
  EXPECT_FALSE(BandLevels::Make({.sampleRateHz = 0, .bands = 8}).has_value());
  EXPECT_FALSE(BandLevels::Make({.sampleRateHz = kRate, .bands = 8, .floorDb = 0, .ceilingDb = 0})
                   .has_value());
  // A low rate keeps its bands under its Nyquist frequency.
  auto low = BandLevels::Make({.sampleRateHz = 8000, .bands = 8});
  ASSERT_TRUE(low.has_value()) << low.error().message();
  EXPECT_DOUBLE_EQ(low->scale().edge(8), 4000);
}

}  // namespace
}  // namespace platform::dsp
