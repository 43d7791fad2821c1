// The idle loop of the MPD player: on the idle connection, waits for the server's change
// notices and logs them. The status itself is polled by the main loop's clock only.
#include <string>

#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/mpd/player.h"
#include "platform/log/log.h"

namespace ostrel::player::mpd {

void Player::idleLoop(clientConn conn) const {
  const platform::log::Logger log =
      platform::log::root().with({{"protocol", "mpd"}, {"loop", conn.name}});
  log.debug("starting loop");

  const platform::Error ended = [&]() -> platform::Error {
    for (;;) {
      log.debug("enter idle mode");
      // No subsystem names: a change in any of them answers.
      const platform::Result<std::uint64_t> id = conn.line.writeLine("idle");
      if (!id) return id.error();
      log.debug("idle mode ready", {{"id", *id}});

      for (;;) {
        const platform::Result<std::string> line = conn.line.readLine();
        if (!line) return line.error();
        const ResponseLine kind = classifyResponseLine(*line);
        if (kind == ResponseLine::ok) break;
        // A refused idle (no permission, say) would be refused again at once: give up instead
        // of asking in a tight loop.
        if (kind == ResponseLine::ack) return ackError(*line);
        const std::optional<Pair> pair = splitPair(*line);
        if (pair && pair->key == "changed") {
          (void)idleChanged(pair->value);
          continue;
        }
        log.warning("unexpected idle response", {{"data", *line}});
        break;
      }
    }
  }();

  log.error("idle loop terminating", {{"error", ended}});
  conn.close();
}

platform::Status Player::idleChanged(std::string_view subsystem) const {
  platform::log::root().debug("subsystem changed",
                              {{"protocol", "mpd"}, {"addr", addr_}, {"subsystem", subsystem}});
  return {};
}

}  // namespace ostrel::player::mpd
