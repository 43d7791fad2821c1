// The connection cycle of the MPD player: connect with retries, follow the server with the main
// and idle loops, report the change, and connect again.
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "ostrel/player/event.h"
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
    platform::Result<OpenConn> main = open(follower, "main", kMainLimits);
    if (!main) {
      if (stopping_.cancelled()) break;
      log.warning("connection failed; retrying", {{"error", main.error()}});
      if (!waitBeforeRetry()) break;
      continue;
    }
    log.info("connected to Music Player Daemon",
             {{"loop", "main"}, {"version", main->version.String()}});

    platform::Result<OpenConn> idle = open(follower, "idle", kIdleLimits);
    if (!idle) {
      main->conn.close();
      forget(follower);
      if (stopping_.cancelled()) break;
      log.warning("connection failed; retrying", {{"error", idle.error()}});
      if (!waitBeforeRetry()) break;
      continue;
    }

    remakeQueues();
    std::thread idleThread;
    if (send(follower, std::make_shared<ConnectedEvent>(this, Time::now()))) {
      try {
        idleThread = std::thread([this, conn = idle->conn] { idleLoop(conn); });
      } catch (const std::system_error& e) {
        // Change notices only reach the log; following the server goes on without them.
        log.error("idle loop terminating",
                  {{"loop", "idle"}, {"error", platform::Error(e.what())}});
      }
      (void)mainLoop(main->conn, follower.events);
    }
    // Before the event, not after it: a submitter of commands, blocked in a put that no main
    // loop takes any more, must learn of the end even if it is the thread that takes events.
    closeQueues();
    (void)send(follower, std::make_shared<DisconnectedEvent>(this, Time::now()));

    // Closing the idle connection ends the idle loop with a read error.
    idle->conn.close();
    if (idleThread.joinable()) idleThread.join();
    main->conn.close();
    forget(follower);
  }
}

// Opens a connection and keeps it where the destructor finds it. A connection that opens after
// the destructor began is closed at once: the destructor has already closed the others.
platform::Result<OpenConn> Player::open(Follower& follower, std::string_view connName,
                                        const ConnLimits& limits) {
  platform::Result<OpenConn> opened = newConn(addr_, password_, connName, name_, limits);
  if (!opened) return opened;
  const std::lock_guard lock(mutex_);
  if (stopping_.cancelled()) {
    opened->conn.close();
    return platform::fail(platform::sync::cancelledError());
  }
  (connName == "main" ? follower.main : follower.idle) = opened->conn;
  return opened;
}

void Player::forget(Follower& follower) {
  const std::lock_guard lock(mutex_);
  follower.main.reset();
  follower.idle.reset();
}

// One second between attempts; false when the player is being destroyed meanwhile.
bool Player::waitBeforeRetry() const {
  platform::sync::Ticker pause(kRetryPause);
  bool stopping = false;
  platform::sync::Select wait;
  wait.onCancel(stopping_, [&stopping] { stopping = true; });
  wait.onTick(pause, [](platform::sync::Ticker::TimePoint) {});
  wait.wait();
  return !stopping;
}

// Waits until the controller takes the event; false once the player is being destroyed.
bool Player::send(const Follower& follower, EventPtr event) const {
  return follower.events.put(std::move(event));
}

}  // namespace ostrel::player::mpd
