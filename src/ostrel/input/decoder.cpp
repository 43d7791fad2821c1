#include "ostrel/input/decoder.h"

namespace ostrel::input {
namespace {

using Level = platform::host::Level;

// The place of the channels' levels in the clockwise sequence from rest.
int phaseOf(Level a, Level b) {
  const bool highA = a == Level::High;
  const bool highB = b == Level::High;
  if (highA && highB) return 0;
  if (!highA && highB) return 1;
  if (!highA && !highB) return 2;
  return 3;
}

}  // namespace

Decoder::Decoder(Level a, Level b, Level sw)
    : a_(a), b_(b), phase_(phaseOf(a, b)), switchOpen_(sw == Level::High) {}

Step Decoder::edge(const platform::host::Edge& edge) {
  switch (edge.line) {
    case kChannelA:
      return {turn(edge.level, b_), false};
    case kChannelB:
      return {turn(a_, edge.level), false};
    case kSwitch:
      return {0, press(edge.level, edge.at)};
    default:
      return {};
  }
}

int Decoder::turn(Level a, Level b) {
  a_ = a;
  b_ = b;
  const int phase = phaseOf(a, b);
  // One channel changes at a time: one state on, one back, or none.
  if (phase == (phase_ + 1) % 4) ++progress_;
  if (phase == (phase_ + 3) % 4) --progress_;
  phase_ = phase;
  if (phase != 0) return 0;
  const int detent = progress_ == 4 ? 1 : progress_ == -4 ? -1 : 0;
  progress_ = 0;
  return detent;
}

bool Decoder::press(Level sw, std::chrono::nanoseconds at) {
  if (sw == Level::High) {
    if (!switchOpen_) {
      switchOpen_ = true;
      openSince_ = at;
    }
    return false;
  }
  if (!switchOpen_) return false;
  switchOpen_ = false;
  return !openSince_ || at - *openSince_ >= kSwitchSettle;
}

}  // namespace ostrel::input
