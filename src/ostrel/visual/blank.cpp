#include "ostrel/visual/blank.h"

#include "ostrel/visual/paint.h"

namespace ostrel::visual {

void Blank::Update(const player::Status& /*status*/, Clock::time_point /*at*/) {}

void Blank::Render(pixel::VerticalLSB& frame, Clock::time_point /*now*/) {
  paint::clear(frame);
}

}  // namespace ostrel::visual
