// The connection cycle of the MPD player: connect with retries, follow the server with the main
// and idle loops, report the change, and connect again.
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "ostrel/player/event.h"
#include "ostrel/player/mpd/lookup_hint.h"
#include "ostrel/player/mpd/player.h"
#include "platform/log/log.h"
#include "platform/sync/select.h"
#include "platform/sync/ticker.h"

namespace ostrel::player::mpd {
namespace {

constexpr std::chrono::seconds kRetryPause{1};

}  // namespace

void Player::run(Follower& follower) {
  const platform::log::Logger log = platform::log::root().with("protocol", "mpd");
  log.info("starting client");
  if (!send(follower, std::make_shared<DisconnectedEvent>(this, Time::now()))) return;

  while (!stopping_.cancelled()) {
    platform::Result<OpenConn> main = open("main", kMainLimits);
    if (!main) {
      if (stopping_.cancelled()) break;
      log.warning("connection failed; retrying", {{"error", withLookupHint(main.error())}});
      if (!pause(kRetryPause)) break;
      continue;
    }
    log.info("connected to Music Player Daemon",
             {{"loop", "main"}, {"version", main->version.String()}});

    platform::Result<OpenConn> idle = open("idle", kIdleLimits);
    if (!idle) {
      main->conn.close();
      if (stopping_.cancelled()) break;
      log.warning("connection failed; retrying", {{"error", withLookupHint(idle.error())}});
      if (!pause(kRetryPause)) break;
      continue;
    }

    remakeQueues();
    // Set when this connection ends, so that the idle loop leaves a pause of its own at once.
    const platform::sync::CancellationToken idleEnding;
    std::thread idleThread;
    if (send(follower, std::make_shared<ConnectedEvent>(this, Time::now()))) {
      try {
        idleThread =
            std::thread([this, conn = idle->conn, idleEnding] { idleLoop(conn, idleEnding); });
      } catch (const std::system_error& e) {
        // Change notices only reach the log; following the server goes on without them.
        log.error("idle loop terminating",
                  {{"loop", "idle"}, {"error", platform::Error(e.what())}});
      }
      (void)mainLoop(main->conn, follower);
    }
    // Before the event, not after it: a submitter of commands, blocked in a put that no main
    // loop takes any more, must learn of the end even if it is the thread that takes events.
    closeQueues();
    (void)send(follower, std::make_shared<DisconnectedEvent>(this, Time::now()));

    // Closing the idle connection ends the idle loop with a read error.
    idleEnding.cancel();
    idle->conn.close();
    if (idleThread.joinable()) idleThread.join();
    main->conn.close();
  }
}

// Opens a connection that every wait of the player's destruction ends. A connection that opens
// after the destruction began is closed at once.
platform::Result<OpenConn> Player::open(std::string_view connName, const ConnLimits& limits) const {
  platform::Result<OpenConn> opened = newConn(addr_, password_, connName, name_, limits, hangUp_);
  if (opened && stopping_.cancelled()) {
    opened->conn.close();
    return platform::fail(platform::sync::cancelledError());
  }
  return opened;
}

// Waits `length`; false when the player is being destroyed meanwhile, or `ending` is set.
bool Player::pause(std::chrono::milliseconds length,
                   const platform::sync::CancellationToken* ending) const {
  platform::sync::Ticker clock(length);
  bool ended = false;
  platform::sync::Select wait;
  wait.onCancel(stopping_, [&ended] { ended = true; });
  if (ending != nullptr) wait.onCancel(*ending, [&ended] { ended = true; });
  wait.onTick(clock, [](platform::sync::Ticker::TimePoint) {});
  wait.wait();
  return !ended;
}

// Waits until the controller takes the event; false once the player is being destroyed.
bool Player::send(const Follower& follower, EventPtr event) const {
  return follower.events.put(std::move(event));
}

}  // namespace ostrel::player::mpd
