#include "ostrel/player/event.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ostrel/player/fake_player.h"

namespace ostrel::player {
namespace {

TEST(EventPrintedForms, NameThePlayerAndTheTime) {
  const FakePlayer player("living-room", "volumio");
  // 2026-12-15 21:32:20.5 in CET, three seconds after the process began.
  const Time at = Time::fromUnix(1797366740, 500'000'000, {"CET", 3600}, std::chrono::seconds(3));
  const std::string stamp =
      "player=living-room time=2026-12-15 21:32:20.5 +0100 CET m=+3.000000000";

  Track track;
  track.Artist = "A";
  track.Title = "T";
  track.Track = 3;
  track.Album = "L";
  track.Duration = std::chrono::milliseconds(215300);
  Status status;
  status.Playing = true;
  status.Track = std::make_shared<const Track>(track);
  const std::string statusText =
      "source=PCM 0Hz 0-bits 0ch 0 bits/s output=PCM 0Hz 0-bits 0ch 0 bits/s elapsed=0s play=true";

  const struct {
    EventPtr event;
    std::string want;
  } cases[] = {
      {std::make_shared<ConnectedEvent>(&player, at), "connected " + stamp},
      {std::make_shared<DisconnectedEvent>(&player, at), "disconnected " + stamp},
      {std::make_shared<StatusEvent>(&player, at, std::make_shared<const Status>(status)),
       "status " + stamp + " status=" + statusText},
      {std::make_shared<StatusEvent>(&player, at, nullptr), "status " + stamp + " status=<nil>"},
      {std::make_shared<PlayEvent>(&player, at, status.Track),
       "play " + stamp + " track=A - T (3 on L, 3m35.3s)"},
      {std::make_shared<PlayEvent>(&player, at, nullptr), "play " + stamp + " track=nil"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.event->String(), c.want);
    EXPECT_EQ(c.event->Player(), &player);
    EXPECT_EQ(c.event->Time().text(), at.text());
  }
}

}  // namespace
}  // namespace ostrel::player
