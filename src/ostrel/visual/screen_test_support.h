// What the screens' tests share: fixed statuses, a fixed wall clock, and a rendered picture.
// Test use only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ostrel/pixel/pixel.h"
#include "ostrel/player/player.h"
#include "ostrel/visual/clock.h"
#include "ostrel/visual/screen.h"
#include "platform/text/time.h"

namespace ostrel::visual::testing {

using namespace std::chrono_literals;
using Clock = Screen::Clock;

// An arbitrary moment of the monotonic clock from which the tests count.
inline const Clock::time_point kT0{1000s};

// Friday 14 June 2024, 15:25:30 in a zone two hours east of UTC.
inline platform::text::Time fixedWallTime() {
  return platform::text::Time::fromUnix(1718371530, 0, {"CEST", 7200});
}
inline const WallClock kFixedWall = [] { return fixedWallTime(); };

inline std::shared_ptr<const player::Track> track(std::string title, std::string artist,
                                                  std::string album, std::string path,
                                                  player::Duration length) {
  auto t = std::make_shared<player::Track>();
  t->Title = std::move(title);
  t->Artist = std::move(artist);
  t->Album = std::move(album);
  t->Path = std::move(path);
  t->Duration = length;
  return t;
}

enum class Playback { playing, paused, stopped };

inline player::Status status(Playback playback, player::Duration elapsed,
                             std::shared_ptr<const player::Track> t) {
  player::Status s;
  s.Playing = playback != Playback::stopped;
  s.Paused = playback == Playback::paused;
  s.Elapsed = elapsed;
  s.Track = std::move(t);
  return s;
}

// The picture a screen draws at `now`, into a bitmap that held garbage before.
inline pixel::VerticalLSB rendered(Screen& screen, pixel::Rectangle bounds, Clock::time_point now) {
  pixel::VerticalLSB frame = pixel::NewVerticalLSB(bounds);
  for (std::size_t i = 0; i < frame.Pix.size(); ++i)
    frame.Pix[i] = static_cast<std::uint8_t>(i * 37);
  screen.Render(frame, now);
  return frame;
}

}  // namespace ostrel::visual::testing
