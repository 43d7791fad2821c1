// The track screen: what is playing. Title, artist and album (the file name when the track has
// no title), each on a line of its own, a line too wide for the panel sliding to show its end;
// beneath them a progress bar, and a bottom row with the play or pause sign, the time played
// and the track's length. A panel too low for three lines shows fewer: on 32 rows one line
// holds the title and the artist. The time played moves on by the monotonic clock between the
// player's reports while playing, stands still while paused, and is set right at each report.
// While the player is stopped (or before its first report) the screen shows the clock. For two
// seconds after the knob last changed the volume, a bar with the percent stands in for the
// bottom row (on a panel too low for one, for the title). Used from the controller's thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/visual/clock.h"
#include "ostrel/visual/screen.h"
#include "ostrel/visual/text_line.h"

namespace ostrel::visual {

class TrackScreen final : public Screen {
 public:
  // The most of a tag (title, artist, album, the file name standing for a title) that the screen
  // works on: a panel shows a few dozen characters of a line, and a slide across this much text
  // already lasts over half an hour. A longer tag is cut to it on a grapheme cluster boundary
  // before any text work, so that a tag built to hurt costs no more time or memory than one this
  // long.
  static constexpr std::size_t kTagBytes = 4096;

  // `bounds` are the panel's; `wall` is the clock shown while stopped.
  TrackScreen(pixel::Rectangle bounds, WallClock wall);

  // How long the volume stays on the screen after the last change.
  static constexpr std::chrono::seconds kVolumeShown{2};

  void Update(const player::Status& status, Clock::time_point at) override;
  void Render(pixel::VerticalLSB& frame, Clock::time_point now) override;
  void ShowVolume(int percent, Clock::time_point at) override;
  // Paused or stopped (the clock): only playing moves the title and the time.
  bool Still() const override { return state_ != State::playing; }

 private:
  enum class State { stopped, playing, paused };

  // Where things go on a panel of a given size.
  struct Layout {
    std::vector<int> baselines;  // of the text lines, top to bottom
    std::optional<pixel::Rectangle> bar;
    std::optional<int> bottomBaseline;  // of the row with the sign and the times
  };
  static Layout layoutFor(const pixel::Rectangle& bounds);

  // The texts of the lines for a track: title, artist, album, as many as the layout holds.
  std::vector<std::string> textsFor(const player::Track* track) const;
  void drawLine(pixel::VerticalLSB& frame, const TextLine& line, int baseline,
                Clock::time_point now) const;
  void drawBottom(pixel::VerticalLSB& frame, player::Duration played) const;
  void drawVolume(pixel::VerticalLSB& frame, int percent) const;
  // The time played at `now`, in whole seconds as the screen shows it.
  player::Duration playedAt(Clock::time_point now);

  ClockScreen clock_;
  pixel::Rectangle bounds_;
  Layout layout_;

  State state_ = State::stopped;
  bool reported_ = false;  // a status has arrived
  std::vector<std::string> texts_;
  std::vector<TextLine> lines_;
  Clock::time_point linesSince_;  // when the texts last changed: the slides start from there
  player::Duration elapsed_{0};   // as last reported
  Clock::time_point elapsedAt_;   // when it was reported
  player::Duration length_{0};    // of the track; 0 when unknown
  std::optional<player::Duration> shown_;  // the time played the last frame showed
  std::optional<int> volume_;              // shown until volumeUntil_
  Clock::time_point volumeUntil_;
};

// The time as the track screen writes it: m:ss, or h:mm:ss from an hour on; negative times
// count as 0:00.
std::string playTime(player::Duration d);

}  // namespace ostrel::visual
