// Sound for the benchmarks that changes as music does: three tones that wander over the scale
// and swell and fade, over a little noise; the same sound on every run.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>

#include "ostrel/audio/stream.h"

namespace bench {

class Music {
 public:
  explicit Music(double rate) : rate_(rate) {}

  // The next `frames` mono samples, each repeated for `channels` channels.
  ostrel::audio::Block next(std::size_t frames, int channels) {
    std::uniform_real_distribution<double> unit(0, 1);
    for (Voice& v : voices_) {
      if (unit(random_) < 0.2) v.hz = 60 * std::pow(2.0, unit(random_) * 7);
      v.amplitude = 0.02 + 0.2 * unit(random_);
    }
    ostrel::audio::Block out;
    out.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
      double s = 0.01 * (unit(random_) - 0.5);
      for (Voice& v : voices_) {
        v.phase += 2 * std::numbers::pi * v.hz / rate_;
        s += v.amplitude * std::sin(v.phase);
      }
      const auto sample = static_cast<std::int16_t>(std::lround(s * 32767));
      for (int c = 0; c < channels; ++c) out.push_back(sample);
    }
    return out;
  }

 private:
  struct Voice {
    double hz;
    double amplitude = 0;
    double phase = 0;
  };
  double rate_;
  std::mt19937 random_{42};
  Voice voices_[3] = {{110}, {880}, {3500}};
};

}  // namespace bench
