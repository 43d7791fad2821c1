#include "platform/log/line_budget.h"

#include <utility>

namespace platform::log {

bool LineBudget::windowOver(Clock::time_point now) const {
  return !windowStart_ || now - *windowStart_ >= std::chrono::seconds(1);
}

bool LineBudget::allows(Clock::time_point now) const {
  return windowOver(now) || written_ < perSecond_;
}

LineBudget::Verdict LineBudget::take(Clock::time_point now) {
  if (windowOver(now)) {
    windowStart_ = now;
    written_ = 0;
  }
  if (written_ < perSecond_) {
    ++written_;
    return {true, std::exchange(dropped_, 0)};
  }
  ++dropped_;
  return {};
}

}  // namespace platform::log
