#include "ostrel/controller/rest.h"

#include <algorithm>

namespace ostrel::controller {

std::string_view activityName(Activity activity) {
  switch (activity) {
    case Activity::playing:
      return "playing";
    case Activity::stopped:
      return "stopped";
    case Activity::paused:
      return "paused";
    case Activity::disconnected:
      break;
  }
  return "disconnected";
}

RestTimer::RestTimer(const config::Rest& config, TimePoint now)
    : dim_(config.Dim), off_(config.Off), idleSince_(now) {}

std::optional<RestTimer::Change> RestTimer::player(Activity activity, TimePoint now) {
  const bool wasIdle = activity_ != Activity::playing;
  activity_ = activity;
  if (activity == Activity::playing) return wake(activityName(activity));
  if (!wasIdle) idleSince_ = now;
  return tick(now);
}

std::optional<RestTimer::Change> RestTimer::touched(TimePoint now) {
  idleSince_ = now;
  return wake("input");
}

std::optional<RestTimer::Change> RestTimer::wake(std::string_view reason) {
  if (step_ == Step::awake) return std::nullopt;
  step_ = Step::awake;
  return Change{Step::awake, reason};
}

std::optional<RestTimer::Change> RestTimer::tick(TimePoint now) {
  if (activity_ == Activity::playing) return std::nullopt;
  const std::chrono::nanoseconds idle = now - idleSince_;
  Step due = Step::awake;
  if (dim_.count() > 0 && idle >= dim_) due = Step::dimmed;
  if (off_.count() > 0 && idle >= off_) due = Step::off;
  // Steps only go deeper while nothing plays; waking is for music and touch.
  if (due <= step_) return std::nullopt;
  step_ = due;
  return Change{due, activityName(activity_)};
}

platform::raster::Point Shift::at(TimePoint now) const {
  const auto steps = std::chrono::duration_cast<std::chrono::seconds>(now - start_) / kEvery;
  const auto place = static_cast<std::size_t>(std::max<std::int64_t>(steps, 0) %
                                              static_cast<std::int64_t>(kRound.size()));
  return kRound.at(place);
}

}  // namespace ostrel::controller
