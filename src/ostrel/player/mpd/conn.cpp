#include "ostrel/player/mpd/conn.h"

#include "ostrel/player/mpd/conn_password.h"
#include "platform/log/log.h"
#include "platform/net/dial.h"
#include "platform/text/quote.h"

namespace ostrel::player::mpd {
namespace {

constexpr std::string_view kGreetingPrefix = "OK MPD ";
constexpr std::string_view kDefaultAddr = "localhost:6600";

// Reads the greeting and returns the version it announces.
platform::Result<Version> readGreeting(clientConn& conn, const platform::log::Logger& log) {
  platform::Result<std::string> line = conn.line.readLine();
  if (!line) return platform::fail(line.error());
  log.trace("reading server hello", {{"response", *line}});
  if (!line->starts_with(kGreetingPrefix)) {
    return platform::fail("mpd: unexpected server greeting " + platform::text::quote(*line));
  }
  const std::string_view text = std::string_view(*line).substr(kGreetingPrefix.size());
  platform::Result<Version> version = ParseVersion(text);
  if (!version) {
    return platform::fail(platform::Error::wrap(
        "mpd: unexpected server version " + platform::text::quote(text), version.error()));
  }
  return version;
}

platform::Status authenticate(clientConn& conn, const std::string& command,
                              const platform::log::Logger& log) {
  log.debug("sending password");
  if (platform::Result<std::uint64_t> sent = conn.line.writeLine(command); !sent) {
    return platform::fail(sent.error());
  }
  platform::Result<std::string> line = conn.line.readLine();
  if (!line) return platform::fail(line.error());
  log.trace("reading server password response", {{"response", *line}});
  if (*line != "OK") {
    return platform::fail("mpd: unexpected response to password: " + platform::text::quote(*line));
  }
  return {};
}

}  // namespace

platform::Result<OpenConn> newConn(std::string_view addr, std::string_view password,
                                   std::string_view connName, std::string_view playerName,
                                   const ConnLimits& limits, const platform::net::Canceller& stop) {
  const platform::log::Logger log = platform::log::root().with(
      {{"protocol", "mpd"}, {"player", playerName}, {"addr", addr}, {"conn", connName}});
  log.info("connecting to Music Player Daemon");

  std::string passwordLine;
  if (!password.empty()) {
    platform::Result<std::string> command = passwordCommand(password);
    if (!command) return platform::fail(command.error());
    passwordLine = std::move(*command);
  }

  platform::Result<platform::net::LineConn> dialled =
      platform::net::dialTcp(addr.empty() ? kDefaultAddr : addr, limits.dial, stop);
  if (!dialled) return platform::fail(dialled.error());
  clientConn conn{std::move(*dialled), std::string(connName),
                  platform::log::root().with({{"protocol", "mpd"}, {"loop", connName}}),
                  limits.wholeResponse};
  const auto failed = [&conn](const platform::Error& err) {
    conn.close();
    return platform::fail(err);
  };

  if (platform::Status kept = conn.line.setKeepAlive(kKeepAlive); !kept) {
    return failed(kept.error());
  }
  conn.line.setTimeout(limits.greeting);
  platform::Result<Version> version = readGreeting(conn, log);
  if (!version) return failed(version.error());
  if (!passwordLine.empty()) {
    if (platform::Status accepted = authenticate(conn, passwordLine, log); !accepted) {
      return failed(accepted.error());
    }
  }
  conn.line.setTimeout(limits.response);
  return OpenConn{std::move(conn), *version};
}

}  // namespace ostrel::player::mpd
