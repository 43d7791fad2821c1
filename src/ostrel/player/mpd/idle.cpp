// The idle loop of the MPD player: on the idle connection, waits for the server's change
// notices and logs them. The status itself is polled by the main loop's clock only.
#include <optional>
#include <string>

#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/mpd/idle_pace.h"
#include "ostrel/player/mpd/player.h"
#include "platform/log/log.h"
#include "platform/sync/cancellation_token.h"

namespace ostrel::player::mpd {

void Player::idleLoop(clientConn conn, platform::sync::CancellationToken ending) const {
  const platform::log::Logger& log = conn.log;
  log.debug("starting loop");
  // A server answering junk at once would otherwise be asked again at once, for ever.
  IdlePace pace;

  const platform::Error ended = [&]() -> platform::Error {
    for (;;) {
      log.debug("enter idle mode");
      // No subsystem names: a change in any of them answers.
      const platform::Result<std::uint64_t> id = conn.line.writeLine("idle");
      if (!id) return id.error();
      log.debug("idle mode ready", {{"id", *id}});

      bool notified = false;
      // Change notices are not kept, but an answer that never ends is no idle answer: give up
      // on it, as after a refusal, rather than read it at full speed for ever.
      ResponseSize size;
      for (;;) {
        const platform::Result<std::string> line = conn.line.readLine();
        if (!line) return line.error();
        const ResponseLine kind = classifyResponseLine(*line);
        if (kind == ResponseLine::ok) {
          // A bare "OK" is no sign of health: only a change notice is.
          if (notified) pace.recovered();
          break;
        }
        // A refused idle (no permission, say) would be refused again at once: give up instead
        // of asking in a tight loop.
        if (kind == ResponseLine::ack) return ackError(*line);
        if (std::optional<platform::Error> over = size.add(*line)) return *over;
        const std::optional<Pair> pair = splitPair(*line);
        if (pair && pair->key == "changed") {
          (void)idleChanged(pair->value);
          notified = true;
          continue;
        }
        const IdlePace::Verdict verdict = pace.unexpected(IdlePace::Clock::now());
        if (verdict.log) {
          if (verdict.dropped == 0) {
            log.warning("unexpected idle response", {{"data", *line}});
          } else {
            log.warning("unexpected idle response",
                        {{"data", *line}, {"dropped", verdict.dropped}});
          }
        }
        if (!pause(verdict.pause, &ending)) return platform::sync::cancelledError();
        break;
      }
    }
  }();

  if (pace.dropped() == 0) {
    log.error("idle loop terminating", {{"error", ended}});
  } else {
    log.error("idle loop terminating", {{"error", ended}, {"dropped", pace.dropped()}});
  }
  conn.close();
}

platform::Status Player::idleChanged(std::string_view subsystem) const {
  platform::log::root().debug("subsystem changed",
                              {{"protocol", "mpd"}, {"addr", addr_}, {"subsystem", subsystem}});
  return {};
}

}  // namespace ostrel::player::mpd
