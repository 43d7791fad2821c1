// How the panels rest while nothing plays: an OLED wears where it is lit, and a player's panels
// spend most of their years showing "Offline!" or the clock on a shelf. With a `rest` block the
// panels dim after a while with nothing playing, switch off after a longer while, and wake at
// the first sound or touch of a control; still pictures move by a pixel or two now and then, so
// that no pixel stays lit for years. Pure rules over an injected clock; the controller applies
// what they decide. Used from the controller's thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrel/config/config.h"
#include "platform/raster/raster.h"

namespace ostrel::controller {

// What the player is doing, as far as resting goes; every state but `playing` is "nothing
// playing". The log names each.
enum class Activity { playing, stopped, paused, disconnected };
std::string_view activityName(Activity activity);

// When the panels dim, switch off and wake.
class RestTimer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  enum class Step { awake, dimmed, off };
  // A step the panels are to take now, and why: the activity that led to it, or "input" for a
  // control that was touched.
  struct Change {
    Step step;
    std::string_view reason;
    friend bool operator==(const Change&, const Change&) = default;
  };

  // At `now` the player is not connected yet: nothing plays from then on.
  RestTimer(const config::Rest& config, TimePoint now);

  // The player's state from its latest event, at `now`. The time with nothing playing starts
  // when that begins (a pause after a stop does not start it again) and ends when music plays.
  std::optional<Change> player(Activity activity, TimePoint now);
  // A control was touched at `now`: the panels wake, and the time with nothing playing starts
  // again from here.
  std::optional<Change> touched(TimePoint now);
  // The step due at `now` after the time with nothing playing: the last one, when a late call
  // passes both.
  std::optional<Change> tick(TimePoint now);

  Step step() const { return step_; }

 private:
  std::optional<Change> wake(std::string_view reason);

  std::chrono::nanoseconds dim_;
  std::chrono::nanoseconds off_;
  Activity activity_ = Activity::disconnected;
  TimePoint idleSince_;  // meaningful while activity_ is not playing
  Step step_ = Step::awake;
};

// Where a still picture stands on the glass: it moves by up to two pixels each way from where
// it was drawn, one pixel about every minute, along a round of all 25 places that comes back to
// the start, so that each place is used as long as the others.
class Shift {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr std::chrono::seconds kEvery{60};
  static constexpr int kReach = 2;
  // The round: one pixel a step, but for one diagonal step (an odd number of places allows no
  // round of straight steps).
  static constexpr std::array<platform::raster::Point, 25> kRound = {{
      {0, 0},  {-1, 0}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {-1, -1}, {0, -1}, {0, -2},
      {1, -2}, {1, -1}, {2, -2}, {2, -1},  {2, 0},   {1, 0},   {1, 1},   {2, 1},  {2, 2},
      {1, 2},  {0, 2},  {-1, 2}, {-2, 2},  {-2, 1},  {-1, 1},  {0, 1},
  }};

  explicit Shift(TimePoint start) : start_(start) {}

  // The place on the round at `now`.
  platform::raster::Point at(TimePoint now) const;

 private:
  TimePoint start_;
};

}  // namespace ostrel::controller
