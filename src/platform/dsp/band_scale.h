// Bands spaced evenly on a logarithmic frequency scale, the way the ear hears pitch: each band
// spans the same ratio of frequencies, so every octave gets the same number of bands.
// Immutable value type; thread-safe.
//
//   BandScale scale(32, 40.0, 16000.0);
//   std::size_t band = scale.bandOf(1000.0);  // 17: the band that holds 1 kHz
#pragma once

#include <cstddef>
#include <optional>

namespace platform::dsp {

class BandScale {
 public:
  // `bands` bands (at least one) from `lowHz` up to `highHz` (0 < lowHz < highHz).
  BandScale(std::size_t bands, double lowHz, double highHz);

  std::size_t bands() const { return bands_; }
  // The lower edge of band i, and for i == bands() the upper edge of the last band.
  double edge(std::size_t i) const;
  // The band whose span [edge(i), edge(i + 1)) holds `hz`; none outside the scale.
  std::optional<std::size_t> bandOf(double hz) const;

 private:
  std::size_t bands_;
  double lowHz_;
  double highHz_;
};

}  // namespace platform::dsp
