#include "platform/sync/ticker.h"

#include <cassert>

namespace platform::sync {

Ticker::Ticker(Duration period, TimePoint start) : period_(period), due_(start + period) {
  assert(period > Duration::zero() && "a ticker needs a positive period");
}

std::optional<Ticker::TimePoint> Ticker::tryTake(TimePoint now) {
  const std::lock_guard lock(mutex_);
  if (stopped_ || now < due_) return std::nullopt;
  const TimePoint tick = due_;
  const auto missed = (now - due_) / period_;
  due_ += (missed + 1) * period_;
  return tick;
}

std::optional<Ticker::TimePoint> Ticker::nextDue() const {
  const std::lock_guard lock(mutex_);
  if (stopped_) return std::nullopt;
  return due_;
}

void Ticker::stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
}

}  // namespace platform::sync
