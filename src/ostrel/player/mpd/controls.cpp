// The panel's controls on the MPD player: what the knob asks is noted without waiting and
// served by the main loop between its polls, on the connection that polls, one command at a time.
#include <algorithm>
#include <string>
#include <utility>

#include "ostrel/player/mpd/player.h"
#include "ostrel/player/mpd/status.h"
#include "platform/log/log.h"

namespace ostrel::player::mpd {
namespace {

constexpr int kMinVolume = 0;
constexpr int kMaxVolume = 100;

}  // namespace

void Player::Known::learn(const player::Status& status) {
  volume = status.Volume;
  // A server that reports a volume again is warned about again should it lose it.
  if (status.Volume >= 0) warnedNoVolume = false;
  playing = status.Playing;
  paused = status.Paused;
}

void Player::Request(Action action) {
  ask([action](Asked& asked) {
    if (asked.actions.size() < Asked::kMaxActions) asked.actions.push_back(action);
  });
}

void Player::ChangeVolume(int change) {
  ask([change](Asked& asked) {
    asked.volume = std::clamp(
        asked.volume + std::clamp(change, -Asked::kMaxVolumeChange, Asked::kMaxVolumeChange),
        -Asked::kMaxVolumeChange, Asked::kMaxVolumeChange);
  });
}

void Player::ask(const std::function<void(Asked&)>& add) {
  {
    const std::lock_guard lock(mutex_);
    if (!connected_) {
      platform::log::root().debug("control dropped: the player is not connected",
                                  {{"protocol", "mpd"}});
      return;
    }
    add(asked_);
  }
  // A mark already there will do.
  controlsDue_.tryPut(Stop{});
}

platform::Status Player::serveControls(clientConn& conn, Known& known) {
  Asked asked;
  {
    const std::lock_guard lock(mutex_);
    asked = std::exchange(asked_, Asked{});
  }
  if (asked.volume != 0) {
    if (platform::Status done = changeVolume(conn, known, asked.volume); !done) return done;
  }
  for (const Action action : asked.actions) {
    if (platform::Status done = act(conn, known, action); !done) return done;
  }
  return {};
}

platform::Status Player::changeVolume(clientConn& conn, Known& known, int change) {
  if (!known.volume) {
    if (platform::Status learnt = learnState(conn, known); !learnt) return learnt;
  }
  const int volume = known.volume.value_or(-1);
  if (volume < 0) {
    if (!known.warnedNoVolume) conn.log.warning("volume not changed: the player reports none");
    known.warnedNoVolume = true;
    return {};
  }
  const int target = std::clamp(volume + change, kMinVolume, kMaxVolume);
  if (target == volume) return {};
  platform::Result<bool> done = control(conn, "setvol " + std::to_string(target));
  if (!done) return platform::fail(done.error());
  if (*done) known.volume = target;
  return {};
}

platform::Status Player::act(clientConn& conn, Known& known, Action action) {
  if (action == Action::toggle && !known.playing) {
    if (platform::Status learnt = learnState(conn, known); !learnt) return learnt;
  }
  const bool playing = known.playing.value_or(false);
  std::string command;
  switch (action) {
    case Action::toggle:
      command = !playing ? "play" : known.paused ? "pause 0" : "pause 1";
      break;
    case Action::next:
      command = "next";
      break;
    case Action::previous:
      command = "previous";
      break;
    case Action::stop:
      command = "stop";
      break;
  }
  platform::Result<bool> done = control(conn, command);
  if (!done) return platform::fail(done.error());
  if (!*done) return {};
  // What the server does now, until the next poll tells.
  if (action == Action::toggle) {
    known.paused = playing && !known.paused;
    known.playing = true;
  } else if (action == Action::stop) {
    known.playing = false;
    known.paused = false;
  }
  return {};
}

// Before the first poll of a connection the main loop knows nothing of the server's state.
platform::Status Player::learnState(clientConn& conn, Known& known) {
  platform::Result<KeyValues> status = sendMapCommand(conn, "status");
  if (!status) {
    conn.log.error("error retrieving status", {{"error", status.error()}});
    return platform::fail(status.error());
  }
  known.learn(*parseStatus(this, *status, {}));
  return {};
}

// True once the server did it; false when it refused, which is logged once, here.
platform::Result<bool> Player::control(clientConn& conn, const std::string& command) {
  conn.log.debug("player command", {{"command", command}});
  const platform::Status sent = sendCommand(conn, command);
  if (sent) return true;
  if (sent.error().as<ServerError>() == nullptr) return platform::fail(sent.error());
  conn.log.warning("player refused command", {{"command", command}, {"error", sent.error()}});
  return false;
}

}  // namespace ostrel::player::mpd
