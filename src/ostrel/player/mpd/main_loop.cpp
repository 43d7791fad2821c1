// The main loop of the MPD player: on the main connection, polls "status" and "currentsong"
// once a second and reports each poll, and runs queued commands, until a stop request or a
// failure ends it.
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "ostrel/player/event.h"
#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/mpd/player.h"
#include "ostrel/player/mpd/status.h"
#include "platform/log/log.h"
#include "platform/sync/select.h"
#include "platform/sync/ticker.h"

namespace ostrel::player::mpd {
namespace {

constexpr std::chrono::seconds kPollPeriod{1};

// The answer as the log shows a map: "map[audio:44100:16:2 bitrate:320 ...]", keys in order.
std::string mapText(const KeyValues& pairs) {
  std::string text = "map[";
  bool first = true;
  for (const auto& [key, value] : pairs) {
    if (!first) text += ' ';
    first = false;
    text += key;
    text += ':';
    text += value;
  }
  text += ']';
  return text;
}

}  // namespace

platform::Status Player::mainLoop(clientConn& conn, Follower& follower) {
  const platform::log::Logger& log = conn.log;
  log.debug("starting loop");
  platform::sync::Ticker pollClock(kPollPeriod);
  const Queues current = queues();

  bool done = false;
  std::optional<platform::Error> failure;
  Known known;
  platform::sync::Select wait;
  // The player is being destroyed: nobody takes events any more.
  wait.onCancel(stopping_, [&done] { done = true; });
  wait.onTake(current.quit, [&done](std::optional<Stop>) { done = true; });
  wait.onTick(pollClock, [&](platform::sync::Ticker::TimePoint) {
    platform::Result<bool> delivered = poll(conn, follower, log);
    if (!delivered) failure = delivered.error();
    if (!delivered || !*delivered) done = true;
    if (const std::shared_ptr<const player::Status> now = Status(); now && delivered) {
      known.learn(*now);
    }
  });
  wait.onTake(controlsDue_, [&](std::optional<Stop>) {
    if (platform::Status served = serveControls(conn, known); !served) {
      failure = served.error();
      done = true;
    }
  });
  wait.onTake(current.commands, [&](std::optional<Command> command) {
    if (!command) {
      done = true;
      return;
    }
    if (platform::Status ran = runCommand(conn, *command); !ran) {
      failure = ran.error();
      done = true;
    }
  });
  while (!done) wait.wait();

  if (failure) {
    log.error("main loop terminating", {{"error", *failure}});
    current.errors.tryPut(*failure);
  } else {
    log.info("main loop terminating");
  }
  pollClock.stop();
  conn.close();
  if (failure) return platform::fail(*failure);
  return {};
}

// One poll; true once its status event was taken, false when the player is being destroyed.
platform::Result<bool> Player::poll(clientConn& conn, Follower& follower,
                                    const platform::log::Logger& log) {
  platform::Result<KeyValues> status = sendMapCommand(conn, "status");
  if (!status) {
    log.error("error retrieving status", {{"error", status.error()}});
    reportRefusal(follower, status.error(), log);
    return platform::fail(status.error());
  }
  if (platform::log::enabled(platform::log::Level::debug)) {
    log.debug("status", {{"status", mapText(*status)}});
  }
  platform::Result<KeyValues> song = sendMapCommand(conn, "currentsong");
  if (!song) {
    log.error("error retrieving current song", {{"error", song.error()}});
    reportRefusal(follower, song.error(), log);
    return platform::fail(song.error());
  }
  follower.refusalReported = false;
  std::shared_ptr<const player::Status> parsed = parseStatus(this, *status, *song);
  {
    const std::lock_guard lock(mutex_);
    status_ = parsed;
  }
  return follower.events.put(std::make_shared<StatusEvent>(this, Time::now(), std::move(parsed)));
}

// A server that wants a password the configuration lacks (or a password with more rights)
// refuses every poll, and the player reconnects every second: say once what is wrong and what
// to change, until a poll succeeds again.
void Player::reportRefusal(Follower& follower, const platform::Error& error,
                           const platform::log::Logger& log) const {
  const auto* refusal = error.as<ServerError>();
  if (refusal == nullptr || ackCode(refusal->line) != kAckPermission) return;
  if (follower.refusalReported) return;
  follower.refusalReported = true;
  log.error("no permission to read the player's status",
            {{"error", error},
             {"fix", password_.empty()
                         ? "set password in the player block of the configuration"
                         : "set password in the player block to one with read permission"}});
}

// Runs a queued command and hands its outcome to the submitter; the command's error also ends
// the main loop.
platform::Status Player::runCommand(clientConn& conn, Command& command) {
  const platform::Status result = sendCommand(conn, command.Text);
  platform::Status answer = result;
  bool answered = false;
  platform::sync::Select wait;
  wait.onCancel(stopping_, [] {});
  wait.onPut(command.Err, answer, [&answered](bool taken) { answered = taken; });
  wait.wait();
  // A submitter still waiting learns that no answer will come.
  if (!answered) command.Err.close();
  return result;
}

}  // namespace ostrel::player::mpd
