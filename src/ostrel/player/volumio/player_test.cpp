#include "ostrel/player/volumio/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ostrel/player/mpd/test_probe.h"
#include "ostrel/player/mpd/testing/fake_server.h"

namespace ostrel::player::volumio {
namespace {

using namespace std::chrono_literals;
using namespace mpd::testing;

constexpr auto kPatience = 10s;

TEST(VolumioPlayerTest, IsTheMpdPlayerUnderAnotherName) {
  const platform::Result<std::unique_ptr<Player>> player =
      Player::New({.Type = "volumio", .Host = "127.0.0.1:6601", .Password = ""});
  ASSERT_TRUE(player) << player.error().message();
  EXPECT_EQ((*player)->Name(), "Volumio");
  EXPECT_EQ((*player)->Type(), "volumio");
  EXPECT_EQ((*player)->mpd().addr(), "127.0.0.1:6601");
  EXPECT_EQ((*player)->mpd().Name(), "");
  EXPECT_EQ((*player)->Status(), nullptr);
  EXPECT_EQ((*player)->Play().error().message(), "mpd: not connected");
}

TEST(VolumioPlayerTest, FailsAsTheMpdPlayerDoes) {
  const auto player = Player::New({.Type = "volumio", .Host = "::1", .Password = ""});
  ASSERT_FALSE(player);
  EXPECT_EQ(player.error().message(), "address ::1: too many colons in address");
}

// The events are the wrapped MPD player's: they name it, and it has no name.
TEST(VolumioPlayerTest, ReportsTheMpdPlayersEvents) {
  auto server = FakeServer::start({follow(
      {send("OK MPD 0.23.5"),
       answerAll({{"status", {"state: play", "OK"}}, {"currentsong", {"OK"}}, {"idle", {}}})})});
  ASSERT_TRUE(server);
  auto player = Player::New({.Type = "volumio", .Host = (*server)->addr(), .Password = ""});
  ASSERT_TRUE(player);
  const auto events = (*player)->Events();
  ASSERT_TRUE(events);
  const mpd::Player* wrapped = &(*player)->mpd();

  for (const char* kind : {"disconnected", "connected", "status"}) {
    const EventPtr event = nextEvent(*events, kPatience);
    ASSERT_NE(event, nullptr) << kind;
    EXPECT_EQ(kindOf(*event), kind);
    EXPECT_EQ(event->Player(), wrapped);
    EXPECT_TRUE(event->String().starts_with(std::string(kind) + " player= time="));
    if (const auto* status = dynamic_cast<const StatusEvent*>(event.get())) {
      EXPECT_EQ(status->Status->Player, wrapped);
      EXPECT_EQ((*player)->Status(), status->Status);
    }
  }
  // Halting goes to the wrapped player: its main loop ends and it connects again.
  EXPECT_TRUE((*player)->Halt());
  EXPECT_TRUE(eventWhere(
      *events, [](const Event& e) { return kindOf(e) == "disconnected"; }, kPatience));
  EXPECT_TRUE(eventWhere(
      *events, [](const Event& e) { return kindOf(e) == "connected"; }, kPatience));
}

}  // namespace
}  // namespace ostrel::player::volumio
