#include "ostrel/player/mpd/conn_command.h"

#include <cstdint>
#include <optional>

#include "platform/log/log.h"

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

// Sends the command and reads its response, storing the pairs when `pairs` is given.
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

  std::optional<platform::Error> failure;
  for (;;) {
    platform::Result<std::string> line = conn.line.readLine();
    if (!line) {
      log.warning("command response read failed", {{"error", line.error()}});
      failure = line.error();
      break;
    }
    log.trace("command response", {{"data", *line}});
    const ResponseLine kind = classifyResponseLine(*line);
    if (kind == ResponseLine::ok) break;
    if (kind == ResponseLine::ack) {
      failure = ackError(*line);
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
