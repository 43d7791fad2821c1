// Test helpers for the player's threads: taking an event within a deadline, and capturing the
// process log to wait for lines. For tests only. Not thread-safe: one test thread uses them
// while the player's threads log.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/player/event.h"
#include "platform/log/log_capture_for_test.h"
#include "platform/sync/chan.h"

namespace ostrel::player::mpd::testing {

// The next event, or nullptr when `limit` passed first or the queue ended.
EventPtr nextEvent(const platform::sync::Chan<EventPtr>& events, std::chrono::milliseconds limit);

// Events until one satisfies `match` (returned), or nullptr when none does within `limit`; the
// others are dropped.
template <typename Match>
EventPtr eventWhere(const platform::sync::Chan<EventPtr>& events, Match match,
                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return nullptr;
    EventPtr event = nextEvent(events, left);
    if (!event || match(*event)) return event;
  }
}

// Checks `condition` every 10 ms until it holds (true) or `limit` passes (false).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// "connected", "disconnected", "status" or "play": the first word of the printed form.
std::string kindOf(const Event& event);

// The tests' one log capture, at level trace.
using platform::log::testing::LogCapture;

}  // namespace ostrel::player::mpd::testing
