// How loud the sound is in each band of a logarithmic frequency scale, read from the spectra of
// its newest samples (spectra.h) on a fixed decibel range as a number from 0 (at or below the
// floor) to 1 (at or above the ceiling). Decibels are of full scale: a sine that swings over
// the whole 16-bit range reads 0 dB in the band that holds it.
//
// Each band reads the widest of the resolutions whose bins it spans one and a half of (so that
// it holds most of a tone's main lobe wherever the tone falls) within their clean range; a
// band narrower than that reads the finest. A band sums the powers of the bins it covers, a
// bin at its edges counted by the part of it that lies inside, so that noise reads the same
// in wide and narrow bands.
//
//   auto spectra = Spectra::Make(44100);
//   auto levels = BandLevels::Make(*spectra, {.bands = 32});
//   std::vector<float> out(32);
//   spectra->feed(samples);
//   spectra->analyse();
//   levels->measure(*spectra, out);
//
// Immutable once made; measure may be called from any thread with spectra of the rate the
// levels were made for.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/dsp/band_scale.h"
#include "platform/dsp/spectra.h"
#include "platform/error/error.h"

namespace platform::dsp {

class BandLevels {
 public:
  struct Options {
    std::size_t bands = 0;
    // The scale, cut at the rate's Nyquist frequency when that is lower.
    double lowHz = 40;
    double highHz = 16000;
    // Levels at or below the floor read 0, at or above the ceiling 1.
    double floorDb = -60;
    double ceilingDb = 0;
  };

  // Fails when there is no band to measure (no bands, or a rate whose Nyquist frequency leaves
  // less than an octave above lowHz), or when the decibel range is empty.
  static Result<BandLevels> Make(const Spectra& spectra, const Options& options);

  const BandScale& scale() const { return scale_; }
  // Which of the spectra's resolutions band i reads.
  std::size_t resolutionOf(std::size_t band) const { return bands_[band].resolution; }

  // The levels of the latest analysis of `spectra` into `levels` (one per band).
  void measure(const Spectra& spectra, std::span<float> levels) const;

 private:
  // The bins [first, last] that a band covers; the first and the last count by a part.
  struct Band {
    std::size_t resolution;
    std::size_t first;
    std::size_t last;
    float firstPart;
    float lastPart;
  };

  BandLevels(const BandScale& scale, std::vector<Band> bands, float floorDb, float rangeDb)
      : scale_(scale), bands_(std::move(bands)), floorDb_(floorDb), rangeDb_(rangeDb) {}

  BandScale scale_;
  std::vector<Band> bands_;
  float floorDb_;
  float rangeDb_;
};

}  // namespace platform::dsp
