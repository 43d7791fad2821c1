// Opening a connection to a Music Player Daemon: dial, read the greeting with the server's
// protocol version, and send the password when one is set. A returned connection is ready for
// commands and belongs to the one loop that uses it.
//
// newConn is thread-safe. A clientConn is a handle on one connection: one thread at a time
// sends commands on it; close() may come from any thread and ends a read blocked in another.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/player/mpd/version.h"
#include "platform/error/error.h"
#include "platform/log/log.h"
#include "platform/net/canceller.h"
#include "platform/net/line_conn.h"

namespace ostrel::player::mpd {

// Time allowed to open the TCP connection (every address of the host together).
inline constexpr std::chrono::seconds kDialTimeout{5};

// Time allowed for each line of the greeting, of the password answer and, on the main
// connection, of every response; a server that stays silent longer counts as gone.
inline constexpr std::chrono::seconds kResponseTimeout{5};

// Time allowed for the whole response to one command on the main connection, far beyond the
// limit of each line: a slow server that sends a line every few seconds is still followed, one
// that keeps an answer going for ever is given up.
inline constexpr std::chrono::seconds kWholeResponseTimeout{30};

// TCP keepalive on every connection: a dead link or a vanished server is noticed about 30 s
// after the last traffic (15 s idle, then 3 probes 5 s apart), even by the idle connection,
// which may wait for a change notice for hours.
inline constexpr platform::net::KeepAlive kKeepAlive{std::chrono::seconds(15),
                                                     std::chrono::seconds(5), 3};

// The time limits of one connection.
struct ConnLimits {
  std::chrono::milliseconds dial = kDialTimeout;
  std::chrono::milliseconds greeting = kResponseTimeout;  // greeting and password answer
  // Each line of a command's response once the connection is ready; none waits as long as
  // the server is silent.
  std::optional<std::chrono::milliseconds> response = kResponseTimeout;
  // Each command's whole response; none lets it go on as long as its lines keep coming.
  std::optional<std::chrono::milliseconds> wholeResponse = kWholeResponseTimeout;
};

// The main connection expects every answer in time; the idle connection waits for change
// notices without limit, keepalive watching the link meanwhile.
inline constexpr ConnLimits kMainLimits{};
inline constexpr ConnLimits kIdleLimits{.response = std::nullopt, .wholeResponse = std::nullopt};

// One open connection to the server: its text connection; its name, "main" for the connection
// carrying commands and status polls, "idle" for the one waiting in idle mode; the logger of its
// loop and commands (protocol=mpd loop=<name>); and the time each response may take as a whole
// (ConnLimits::wholeResponse).
struct clientConn {
  platform::net::LineConn line;
  std::string name;
  platform::log::Logger log;
  std::optional<std::chrono::milliseconds> wholeResponse;

  // Closing again has no effect.
  void close() const { line.close(); }
};

struct OpenConn {
  clientConn conn;
  Version version;  // the server's protocol version
};

// Connects to `addr` ("localhost:6600" when empty), reads the greeting "OK MPD <version>" and,
// when `password` is not empty, authenticates. Logs "connecting to Music Player Daemon" with
// the fields protocol, player, addr and conn; the password is never logged. Errors: the dial or
// read error, "mpd: unexpected server greeting %q", "mpd: unexpected server version %q: %w",
// "mpd: unexpected response to password: %q", and validatePassword's error (before dialling).
// A connection that fails after the dial is closed before returning. `stop` ends the dial, the
// wait for the greeting and for the password answer at once, and stays with the connection
// returned, so that it also ends every later wait of its loop.
platform::Result<OpenConn> newConn(std::string_view addr, std::string_view password,
                                   std::string_view connName, std::string_view playerName,
                                   const ConnLimits& limits = kMainLimits,
                                   const platform::net::Canceller& stop = {});

}  // namespace ostrel::player::mpd
