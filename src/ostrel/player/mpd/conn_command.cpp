#include "ostrel/player/mpd/conn_command.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/log/log.h"
#include "platform/net/deadline.h"
#include "platform/net/errors.h"
#include "platform/text/duration.h"

namespace ostrel::player::mpd {
namespace {

// The log messages of one kind of exchange.
struct Messages {
  std::string_view sending;
  std::string_view failed;
  std::string_view start;
  std::string_view end;
};

constexpr Messages kPlain{"sending command", "command failed", "start response", "end response"};
constexpr Messages kMap{"sending map command", "map command failed", "start map response",
                        "end map response"};

// "mpd: response took longer than 30s" once the response's `end`, made from `limit`, has
// passed; none before, or without a limit.
std::optional<platform::Error> overdue(const std::optional<std::chrono::milliseconds>& limit,
                                       const platform::net::Deadline& end) {
  if (!limit || !end || platform::net::Clock::now() < *end) return std::nullopt;
  return platform::Error("mpd: response took longer than " + platform::text::durationText(*limit));
}

// Sends the command and reads its response, storing the pairs when `pairs` is given. The
// response is bounded in lines, bytes and, when the connection says so, time as a whole.
platform::Status exchange(clientConn& conn, std::string_view command, const Messages& messages,
                          KeyValues* pairs) {
  platform::log::Logger log = conn.log.with("command", command);
  log.trace(messages.sending);
  const platform::Result<std::uint64_t> id = conn.line.writeLine(command);
  if (!id) {
    log.warning(messages.failed, {{"error", id.error()}});
    return platform::fail(id.error());
  }
  log = log.with({{"id", *id}});
  log.trace(messages.start);

  const platform::net::Deadline end = platform::net::deadlineAfter(conn.wholeResponse);
  ResponseSize size;
  std::optional<platform::Error> failure;
  for (;;) {
    platform::Result<std::string> line = conn.line.readLine(end);
    if (!line) {
      failure = line.error();
      if (line.error().as<platform::net::Timeout>() != nullptr) {
        if (std::optional<platform::Error> late = overdue(conn.wholeResponse, end)) failure = late;
      }
      log.warning("command response read failed", {{"error", *failure}});
      break;
    }
    log.trace("command response", {{"data", *line}});
    const ResponseLine kind = classifyResponseLine(*line);
    if (kind == ResponseLine::ok) break;
    if (kind == ResponseLine::ack) {
      failure = ackError(*line);
      break;
    }
    failure = size.add(*line);
    if (!failure) failure = overdue(conn.wholeResponse, end);
    if (failure) {
      log.warning("command response read failed", {{"error", *failure}});
      // What the server still sends of this answer must not be taken for the next one.
      conn.close();
      break;
    }
    if (pairs != nullptr) addPair(*pairs, *line);
  }
  log.trace(messages.end);
  if (failure) return platform::fail(*failure);
  return {};
}

}  // namespace

platform::Status sendCommand(clientConn& conn, std::string_view command) {
  return exchange(conn, command, kPlain, nullptr);
}

platform::Result<KeyValues> sendMapCommand(clientConn& conn, std::string_view command) {
  KeyValues pairs;
  if (platform::Status done = exchange(conn, command, kMap, &pairs); !done) {
    return platform::fail(done.error());
  }
  return pairs;
}

}  // namespace ostrel::player::mpd
