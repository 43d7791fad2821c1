// How loud a signal is in each band of a logarithmic frequency scale, measured from a
// Hann-windowed FFT of its newest samples and read on a fixed decibel range as a number from 0
// (at or below the floor) to 1 (at or above the ceiling). Samples are full scale at ±1, and a
// sine that swings over the full scale reads about 0 dB in the band that holds it.
//
//   auto levels = BandLevels::Make({.sampleRateHz = 44100, .bands = 32});
//   std::vector<float> window(levels->size()), out(32);   // fill window with the newest samples
//   levels->measure(window, out);
//
// The transform is FFTW's, in single precision, planned once when the object is made. Not
// thread-safe: one thread measures with an object; objects may be made and dropped on any
// thread, since planning is serialised inside this module.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/dsp/band_scale.h"
#include "platform/error/error.h"

namespace platform::dsp {

class BandLevels {
 public:
  struct Options {
    double sampleRateHz = 0;
    std::size_t bands = 0;
    // The scale, cut at the rate's Nyquist frequency when that is lower.
    double lowHz = 40;
    double highHz = 16000;
    // Levels at or below the floor read 0, at or above the ceiling 1.
    double floorDb = -60;
    double ceilingDb = 0;
  };

  // Fails when there is no band to measure (no bands, or a rate whose Nyquist frequency leaves
  // less than an octave above lowHz), when the decibel range is empty, or when FFTW cannot plan.
  static Result<BandLevels> Make(const Options& options);

  BandLevels(BandLevels&&) noexcept;
  BandLevels& operator=(BandLevels&&) noexcept;
  ~BandLevels();

  // Samples per measurement: the power of two that covers about 40 ms at the rate, so that the
  // lowest bands are resolved while a measurement still follows the music closely.
  std::size_t size() const;
  const BandScale& scale() const;

  // The levels of `samples` (size() of them, oldest first) into `levels` (one per band).
  void measure(std::span<const float> samples, std::span<float> levels);

 private:
  struct State;
  explicit BandLevels(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace platform::dsp
