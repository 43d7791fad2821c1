#include "ostrel/player/mpd/test_probe.h"

#include <thread>

#include "platform/sync/select.h"
#include "platform/sync/ticker.h"

namespace ostrel::player::mpd::testing {

EventPtr nextEvent(const platform::sync::Chan<EventPtr>& events, std::chrono::milliseconds limit) {
  platform::sync::Ticker deadline(limit);
  EventPtr taken;
  platform::sync::Select wait;
  wait.onTake(events, [&taken](std::optional<EventPtr> event) {
    if (event) taken = std::move(*event);
  });
  wait.onTick(deadline, [](platform::sync::Ticker::TimePoint) {});
  wait.wait();
  return taken;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string kindOf(const Event& event) {
  const std::string text = event.String();
  return text.substr(0, text.find(' '));
}

}  // namespace ostrel::player::mpd::testing
