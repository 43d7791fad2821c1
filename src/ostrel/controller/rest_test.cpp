#include "ostrel/controller/rest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace ostrel::controller {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Step = RestTimer::Step;
using Change = RestTimer::Change;

const RestTimer::TimePoint t0{std::chrono::hours(1)};

// One thing that happens to the timer, at a time after t0, and the change it must bring.
struct Beat {
  std::chrono::seconds at;
  enum { tick, player, touch } what = tick;
  Activity activity = Activity::stopped;
  std::optional<Change> want;
};

struct Story {
  const char* name;
  config::Rest rest;
  std::vector<Beat> beats;
};

TEST(RestTimer, DimsThenSwitchesOffAfterTheConfiguredTimesAndWakes) {
  const config::Rest both{minutes(2), minutes(15), false};
  const Change dimmed{Step::dimmed, "stopped"};
  const Story stories[] = {
      {"offline from the start: the time runs from the start",
       both,
       {{seconds(119), Beat::tick, {}, {}},
        {seconds(120), Beat::tick, {}, Change{Step::dimmed, "disconnected"}},
        {seconds(121), Beat::tick, {}, {}},
        {minutes(15), Beat::tick, {}, Change{Step::off, "disconnected"}},
        {minutes(16), Beat::tick, {}, {}}}},
      {"stopped after playing; statuses at every poll do not restart the time",
       both,
       {{seconds(0), Beat::player, Activity::playing, {}},
        {seconds(10), Beat::player, Activity::stopped, {}},
        {seconds(60), Beat::player, Activity::stopped, {}},
        {seconds(129), Beat::player, Activity::stopped, {}},
        {seconds(130), Beat::player, Activity::stopped, dimmed},
        {seconds(910), Beat::tick, {}, Change{Step::off, "stopped"}},
        {seconds(911), Beat::player, Activity::playing, Change{Step::awake, "playing"}},
        {seconds(2000), Beat::player, Activity::playing, {}}}},
      {"a pause after a stop goes on counting, and is named at the step",
       both,
       {{seconds(0), Beat::player, Activity::playing, {}},
        {seconds(0), Beat::player, Activity::stopped, {}},
        {seconds(60), Beat::player, Activity::paused, {}},
        {seconds(120), Beat::tick, {}, Change{Step::dimmed, "paused"}}}},
      {"a pause shorter than dim changes nothing",
       both,
       {{seconds(0), Beat::player, Activity::playing, {}},
        {seconds(5), Beat::player, Activity::paused, {}},
        {seconds(124), Beat::tick, {}, {}},
        {seconds(124), Beat::player, Activity::playing, {}},
        {seconds(1000), Beat::tick, {}, {}}}},
      {"a reconnect that plays wakes the panels",
       both,
       {{minutes(20), Beat::tick, {}, Change{Step::off, "disconnected"}},
        {minutes(21), Beat::player, Activity::playing, Change{Step::awake, "playing"}}}},
      {"a late tick goes straight to off",
       both,
       {{minutes(30), Beat::tick, {}, Change{Step::off, "disconnected"}}}},
      {"off without dim",
       {{}, minutes(15), false},
       {{minutes(14), Beat::tick, {}, {}},
        {minutes(15), Beat::tick, {}, Change{Step::off, "disconnected"}}}},
      {"dim without off: the panels stay dim",
       {minutes(2), {}, false},
       {{minutes(2), Beat::tick, {}, Change{Step::dimmed, "disconnected"}},
        {minutes(600), Beat::tick, {}, {}}}},
      {"a touch wakes the panels and starts the time again",
       both,
       {{minutes(3), Beat::tick, {}, Change{Step::dimmed, "disconnected"}},
        {minutes(4), Beat::touch, {}, Change{Step::awake, "input"}},
        {minutes(5), Beat::tick, {}, {}},
        {minutes(6), Beat::tick, {}, Change{Step::dimmed, "disconnected"}},
        {minutes(7), Beat::touch, {}, Change{Step::awake, "input"}},
        {minutes(8), Beat::touch, {}, {}}}},
      {"no steps at all", {}, {{minutes(600), Beat::tick, {}, {}}}},
  };
  for (const Story& story : stories) {
    SCOPED_TRACE(story.name);
    RestTimer timer(story.rest, t0);
    for (const Beat& beat : story.beats) {
      SCOPED_TRACE(beat.at.count());
      const RestTimer::TimePoint now = t0 + beat.at;
      std::optional<Change> got;
      switch (beat.what) {
        case Beat::tick:
          got = timer.tick(now);
          break;
        case Beat::player:
          got = timer.player(beat.activity, now);
          break;
        case Beat::touch:
          got = timer.touched(now);
          break;
      }
      EXPECT_EQ(got, beat.want);
    }
  }
}

TEST(Shift, OneRoundUsesEveryPlaceOnceInStepsOfOnePixel) {
  const Shift shift(t0);
  std::set<std::pair<int, int>> seen;
  platform::raster::Point last = shift.at(t0 - Shift::kEvery);  // before the start: the start
  EXPECT_EQ(last, (platform::raster::Point{0, 0}));
  for (std::size_t i = 0; i <= Shift::kRound.size(); ++i) {
    const platform::raster::Point p =
        shift.at(t0 + Shift::kEvery * static_cast<int>(i) + seconds(30));
    EXPECT_LE(std::abs(p.X), Shift::kReach);
    EXPECT_LE(std::abs(p.Y), Shift::kReach);
    EXPECT_LE(std::max(std::abs(p.X - last.X), std::abs(p.Y - last.Y)), 1) << i;
    if (i < Shift::kRound.size()) seen.insert({p.X, p.Y});
    last = p;
  }
  EXPECT_EQ(seen.size(), 25U);
  EXPECT_EQ(last, shift.at(t0));  // the round comes back to its start
}

}  // namespace
}  // namespace ostrel::controller
