// The power spectrum of the newest sound at more than one resolution, for a scale of bands
// that widen with pitch: a band an octave up is twice as wide, so the low bands need finer bins
// than the high ones, and finer bins need a longer stretch of sound.
//
//   wide  the newest ~46 ms at the full rate (2048 samples at 44.1 kHz: 21.5 Hz bins), for
//         everything from about 200 Hz up, following the music closely;
//   fine  the newest ~190 ms at a 32nd of the rate (256 samples at 1378 Hz: 5.4 Hz bins), for
//         the bands below, where a bin of the wide spectrum is about as wide as a band. The sound
//         gets there through a decimator that divides the rate by 8 at once (a CIC filter, in
//         integers) and two half-band filters, each halving it, that keep what would fold onto
//         the kept band 64 dB down or more.
//
// Each resolution is one Hann-windowed FFTW transform in single precision. Powers are mean
// squares of full scale: a sine that swings over the whole 16-bit range has a power of 0.5,
// summed over the bins it lights. Once every window holds nothing but zeros (digital silence),
// feeding more zeros and analysing them cost next to nothing.
//
//   auto spectra = Spectra::Make(44100);
//   spectra->feed(samples);   // as they come, oldest first
//   spectra->analyse();       // once per picture
//   spectra->resolution(0).power[k];
//
// Not thread-safe: one thread feeds and analyses; objects may be made and dropped on any
// thread, since planning is serialised inside this module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/error/error.h"

namespace platform::dsp {

class Spectra {
 public:
  struct Resolution {
    double rateHz;  // the rate the transform sees
    double binHz;   // the spacing of its bins
    // Bins up to here are clean: above it, decimation may have folded higher sound down.
    double topHz;
    std::span<const float> power;  // per bin from 0 Hz, as of the latest analyse()
  };

  // Fails for a rate not above zero, or when FFTW cannot plan.
  static Result<Spectra> Make(double sampleRateHz);

  Spectra(Spectra&&) noexcept;
  Spectra& operator=(Spectra&&) noexcept;
  ~Spectra();

  double sampleRateHz() const;
  // Resolution 0 is the widest (the full rate); each next one is finer.
  std::size_t resolutions() const;
  Resolution resolution(std::size_t i) const;

  // Takes signed 16-bit samples (full scale at ±32768) that follow those fed before.
  void feed(std::span<const std::int16_t> samples);
  // Measures the newest samples fed (silence before the first) into the powers.
  void analyse();
  // Forgets every sample fed: what comes next follows silence.
  void clear();
  // Whether every sample that the latest analyse() looked at was zero; every power is then 0.
  bool silent() const;

 private:
  struct State;
  explicit Spectra(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace platform::dsp
