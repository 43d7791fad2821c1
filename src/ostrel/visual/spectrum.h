// The spectrum screen: bars drawn from the samples of the audio source. Used from the
// controller's thread only.
#pragma once

#include <memory>

#include "ostrel/audio/stream.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/screen.h"

namespace ostrel::visual {

// A spectrum of `stream` for a panel of `bounds`; the stream outlives the screen.
std::unique_ptr<Screen> NewSpectrum(audio::Stream& stream, pixel::Rectangle bounds);

}  // namespace ostrel::visual
