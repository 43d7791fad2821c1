// The spectrum screen: bars that show how loud the music is from low to high pitch, measured
// from the audio source as it plays (the low bars over the last fifth of a second, the others
// over the last 46 ms: platform/dsp/spectra.h). Bars rise at once and fall slowly; a mark
// above each bar holds its recent peak a moment and then falls too. When no samples come
// (paused, stopped, the writer gone) everything falls to a dark panel, which then stays
// exactly as it is. Bars and marks are written a byte of eight rows at a time.
#pragma once

#include <memory>

#include "ostrel/audio/stream.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/screen.h"

namespace ostrel::visual {

// The bars span this range of frequencies, cut at half the sample rate when that is lower.
inline constexpr double kSpectrumLowHz = 40;
inline constexpr double kSpectrumHighHz = 16000;

// Where the bars stand on a panel `width` columns wide: `count` bars of `width` columns each,
// the first at column `left` of the panel, one every `step` columns.
struct BarLayout {
  int count;
  int left;
  int width;
  int step;
};
BarLayout barLayout(int panelWidth);

// A screen for a panel of `bounds` that draws the samples of `stream`. The stream starts being
// read when a spectrum of it is first drawn; every spectrum of the stream shares one analysis
// of each frame (the screens of a frame are drawn with the same time). Hidden, it lets the
// samples that come meanwhile go unmixed until it is drawn again. The stream must outlive the
// screen.
std::unique_ptr<Screen> NewSpectrum(audio::Stream& stream, pixel::Rectangle bounds);

}  // namespace ostrel::visual
