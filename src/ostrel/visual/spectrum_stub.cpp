// Stands in for the spectrum until its analysis is built: the panel stays unlit.
#include <memory>

#include "ostrel/visual/blank.h"
#include "ostrel/visual/spectrum.h"

namespace ostrel::visual {

std::unique_ptr<Screen> NewSpectrum(audio::Stream& /*stream*/, pixel::Rectangle /*bounds*/) {
  return std::make_unique<Blank>();
}

}  // namespace ostrel::visual
