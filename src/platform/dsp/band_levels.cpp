#include "platform/dsp/band_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace platform::dsp {
namespace {

// A band spanning this many bins holds a tone's main lobe within 1.4 dB wherever the tone lies.
constexpr double kMinBins = 1.5;

// 10 · log10(power) for a power above zero, to within 0.001 dB, from the float's exponent and
// a series for the logarithm of its mantissa: on ARMv6 the C library's log10 is software
// floating point, some 1,700 instructions a call.
float decibels(float power) {
  const auto bits = std::bit_cast<std::uint32_t>(power);
  const auto exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
  const float mantissa = std::bit_cast<float>((bits & 0x007FFFFFU) | 0x3F800000U);  // [1, 2)
  // ln m = 2 (t + t³/3 + t⁵/5 + t⁷/7 + …) with t = (m - 1) / (m + 1), below 1/3 here.
  const float t = (mantissa - 1) / (mantissa + 1);
  const float t2 = t * t;
  const float ln = 2 * t * (1 + t2 * (1.0F / 3 + t2 * (1.0F / 5 + t2 * (1.0F / 7 + t2 / 9))));
  constexpr float kDbPerOctave = 3.0103F;    // 10 · log10(2)
  constexpr float kDbPerNeper = 4.3429448F;  // 10 / ln(10)
  return static_cast<float>(exponent) * kDbPerOctave + ln * kDbPerNeper;
}

}  // namespace

Result<BandLevels> BandLevels::Make(const Spectra& spectra, const Options& o) {
  const double rateHz = spectra.sampleRateHz();
  const double highHz = std::min(o.highHz, rateHz / 2);
  if (o.bands == 0) return fail("a spectrum needs at least one band");
  if (!(o.lowHz > 0) || !(highHz >= 2 * o.lowHz)) {
    return fail("sample rate of " + std::to_string(rateHz) + " Hz is too low for a spectrum from " +
                std::to_string(o.lowHz) + " Hz");
  }
  if (!(o.ceilingDb > o.floorDb)) return fail("the decibel range of a spectrum is empty");

  const BandScale scale(o.bands, o.lowHz, highHz);
  std::vector<Band> bands;
  for (std::size_t b = 0; b < o.bands; ++b) {
    const double lo = scale.edge(b);
    const double hi = scale.edge(b + 1);
    // The widest resolution fine enough, else the finest whose clean range holds the band.
    std::size_t pick = 0;
    for (std::size_t r = 0; r < spectra.resolutions(); ++r) {
      const Spectra::Resolution res = spectra.resolution(r);
      if (hi > res.topHz) continue;
      pick = r;
      if (hi - lo >= kMinBins * res.binHz) break;
    }
    const Spectra::Resolution res = spectra.resolution(pick);
    // Bin k covers [k - 1/2, k + 1/2) bins; 0 Hz and the Nyquist bin are left out.
    const double top = static_cast<double>(res.power.size() - 1) - 0.5;
    const double from = std::clamp(lo / res.binHz, 0.5, top);
    const double to = std::clamp(hi / res.binHz, from, top);
    const auto first = static_cast<std::size_t>(std::lround(from));
    const auto last = std::max(first, static_cast<std::size_t>(std::lround(to)));
    Band band{pick, first, last, 0, 0};
    if (first == last) {
      band.firstPart = static_cast<float>(to - from);
    } else {
      band.firstPart = static_cast<float>(static_cast<double>(first) + 0.5 - from);
      band.lastPart = static_cast<float>(to - (static_cast<double>(last) - 0.5));
    }
    bands.push_back(band);
  }
  return BandLevels(scale, std::move(bands), static_cast<float>(o.floorDb),
                    static_cast<float>(o.ceilingDb - o.floorDb));
}

void BandLevels::measure(const Spectra& spectra, std::span<float> levels) const {
  const std::size_t count = std::min(levels.size(), bands_.size());
  if (spectra.silent()) {
    std::fill(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count), 0.0F);
    return;
  }
  // Neighbouring bands read one resolution: it is looked up when it changes.
  std::size_t resolution = SIZE_MAX;
  std::span<const float> power;
  for (std::size_t b = 0; b < count; ++b) {
    const Band& band = bands_[b];
    if (band.resolution != resolution) {
      resolution = band.resolution;
      power = spectra.resolution(resolution).power;
    }
    float sum = power[band.first] * band.firstPart;
    if (band.last > band.first) {
      for (std::size_t k = band.first + 1; k < band.last; ++k) sum += power[k];
      sum += power[band.last] * band.lastPart;
    }
    // Decibels of a full-scale sine, whose power is 1/2; nothing reads as far below any floor.
    const float db = decibels(std::max(2 * sum, 1e-30F));
    levels[b] = std::clamp((db - floorDb_) / rangeDb_, 0.0F, 1.0F);
  }
}

}  // namespace platform::dsp
