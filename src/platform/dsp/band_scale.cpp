#include "platform/dsp/band_scale.h"

#include <algorithm>
#include <cmath>

namespace platform::dsp {

BandScale::BandScale(std::size_t bands, double lowHz, double highHz)
    : bands_(std::max<std::size_t>(bands, 1)), lowHz_(lowHz), highHz_(highHz) {}

double BandScale::edge(std::size_t i) const {
  if (i >= bands_) return highHz_;
  return lowHz_ * std::pow(highHz_ / lowHz_, static_cast<double>(i) / static_cast<double>(bands_));
}

std::optional<std::size_t> BandScale::bandOf(double hz) const {
  if (!(hz >= lowHz_) || hz >= highHz_) return std::nullopt;
  const double at = std::log(hz / lowHz_) / std::log(highHz_ / lowHz_);
  auto band = std::min(static_cast<std::size_t>(at * static_cast<double>(bands_)), bands_ - 1);
  // The logarithm may round across an edge; the edges themselves decide.
  if (band > 0 && hz < edge(band)) --band;
  if (band + 1 < bands_ && hz >= edge(band + 1)) ++band;
  return band;
}

}  // namespace platform::dsp
