#include "platform/dsp/band_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace platform::dsp {
namespace {

// A band spanning this many bins holds a tone's main lobe within 1.4 dB wherever the tone lies.
constexpr double kMinBins = 1.5;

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
  return BandLevels(scale, std::move(bands), o.floorDb, o.ceilingDb - o.floorDb);
}

void BandLevels::measure(const Spectra& spectra, std::span<float> levels) const {
  const std::size_t count = std::min(levels.size(), bands_.size());
  if (spectra.silent()) {
    std::fill(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count), 0.0F);
    return;
  }
  for (std::size_t b = 0; b < count; ++b) {
    const Band& band = bands_[b];
    const std::span<const float> power = spectra.resolution(band.resolution).power;
    float sum = power[band.first] * band.firstPart;
    if (band.last > band.first) {
      for (std::size_t k = band.first + 1; k < band.last; ++k) sum += power[k];
      sum += power[band.last] * band.lastPart;
    }
    // Decibels of a full-scale sine, whose power is 1/2.
    const double db = 10 * std::log10(std::max(2.0 * sum, std::numeric_limits<double>::min()));
    levels[b] = static_cast<float>(std::clamp((db - floorDb_) / rangeDb_, 0.0, 1.0));
  }
}

}  // namespace platform::dsp
