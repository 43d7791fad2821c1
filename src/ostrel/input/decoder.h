// What the edges of a rotary encoder with a push switch mean: detents turned and presses. The
// encoder's two channels, A (`cw` in the configuration) and B (`ccw`), both read high at rest
// (open contacts on pull-ups) and go through the four states of a Gray code between two
// detents, A first when turned clockwise. A state table of the channels' levels counts a detent
// once, when the channels come back to rest after all four states in one direction: contact
// bounce between two neighbouring states cancels out, and a detent in which a state was skipped
// is dropped rather than guessed. A state is skipped when an edge went missing: the next edge
// of that channel then repeats the level the decoder already holds, and changes nothing.
// The switch closes to ground: a press is a falling edge after the switch has been open for a
// while, so that the bounce of its contacts on press and on release counts no further press.
// Pure logic, the same for the Linux driver's edges and the virtual board's; not thread-safe.
#pragma once

#include <chrono>
#include <optional>

#include "platform/host/host.h"

namespace ostrel::input {

// The meaning of one edge.
struct Step {
  int turn = 0;  // +1 a detent clockwise, -1 anticlockwise
  bool press = false;

  friend bool operator==(const Step&, const Step&) = default;
};

class Decoder {
 public:
  // The lines of a watch in this order: channel A, channel B, the switch.
  static constexpr std::size_t kChannelA = 0;
  static constexpr std::size_t kChannelB = 1;
  static constexpr std::size_t kSwitch = 2;

  // How long the switch must have been open before it closes for a press to count: longer than
  // its contacts bounce, far shorter than a person presses twice.
  static constexpr std::chrono::milliseconds kSwitchSettle{10};

  using Level = platform::host::Level;

  // The levels the lines had when their watch began; a switch that is not wired reads high.
  Decoder(Level a, Level b, Level sw = Level::High);

  Step edge(const platform::host::Edge& edge);

 private:
  int turn(Level a, Level b);
  bool press(Level sw, std::chrono::nanoseconds at);

  Level a_;
  Level b_;
  int phase_;         // 0 at rest, 1 to 3 on the way clockwise
  int progress_ = 0;  // states moved since the last rest, clockwise positive
  bool switchOpen_;
  std::optional<std::chrono::nanoseconds> openSince_;  // none: since before the watch began
};

}  // namespace ostrel::input
