// A scripted stand-in for a Music Player Daemon in tests: it listens on 127.0.0.1 on a free
// port, lets each accepted connection follow a handler (usually a script of steps), and records
// what the client sent, so tests can provoke greetings, refused passwords, ACK lines, dropped
// connections, endless lines and silence.
//
//   auto server = FakeServer::start({follow({send("OK MPD 0.23.5"), expect("status"),
//                                             send("state: play"), send("OK")})});
//   ... newConn((*server)->addr(), ...) ...
//
// Thread-safe. It runs one thread for accepting and one per connection (at most
// kMaxConnections); stop() and the destructor close every connection and join every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error/error.h"
#include "platform/net/line_conn.h"
#include "platform/net/listener.h"

namespace ostrel::player::mpd::testing {

class FakeServer;

// One accepted connection, as a handler works it.
class Session {
 public:
  // 0 for the first connection the server accepted.
  std::size_t index() const { return index_; }

  // The next line from the client, recorded in the server's transcript.
  platform::Result<std::string> readLine();
  // Reads a line and compares it; a different line, or none, is recorded as a mismatch.
  bool expect(std::string_view line);
  // Sends `line` with "\r\n".
  bool send(std::string_view line);
  // Sends one line of `bytes` characters "x", as a server gone mad would.
  bool sendLongLine(std::size_t bytes);
  // Closes the connection: the client reads EOF.
  void hangUp();

 private:
  friend class FakeServer;
  Session(FakeServer& server, std::size_t index, platform::net::LineConn conn)
      : server_(server), index_(index), conn_(std::move(conn)) {}

  FakeServer& server_;
  std::size_t index_;
  platform::net::LineConn conn_;
};

// What a connection does. When it returns without hanging up, the connection stays open and
// silent, recording what the client sends, until the client closes it or the server stops.
using Handler = std::function<void(Session&)>;

// One step of a script; false ends the script early.
using Step = std::function<bool(Session&)>;
using Script = std::vector<Step>;

// Line i of an answer without end.
using Lines = std::function<std::string(std::size_t)>;
// "key<i>: value": distinct keys, as a server gone mad might answer "status" with.
std::string distinctKey(std::size_t i);

Step send(std::string line);
Step expect(std::string line);
Step sendLongLine(std::size_t bytes);
Step hangUp();
// Sends nothing for `length`.
Step delay(std::chrono::milliseconds length);
// Sends lines(0), lines(1), ... without end, each `gap` after the one before (at once when
// zero), until the connection fails, as a server would whose answer never ends.
Step stream(Lines lines, std::chrono::milliseconds gap = {});
// Answers every command until the client closes: a command in `answers` gets its lines (an
// empty list means no answer at all, as for an idle command with nothing changed), any other
// gets `ACK [5@0] {} unknown command "<command>"`.
Step answerAll(std::map<std::string, std::vector<std::string>> answers);
// As answerAll, and `streamed` gets stream(lines): an answer that never ends.
Step answerAll(std::map<std::string, std::vector<std::string>> answers, std::string streamed,
               Lines lines);

// A handler that runs the steps in order.
Handler follow(Script script);

class FakeServer {
 public:
  static constexpr std::size_t kMaxConnections = 64;

  // Starts listening. Connection i is handed to handlers[i]; connections beyond the list to the
  // last handler, so that a client that reconnects meets the same server again. Connections
  // beyond kMaxConnections are closed at once.
  static platform::Result<std::unique_ptr<FakeServer>> start(std::vector<Handler> handlers);

  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // "127.0.0.1:<port>".
  const std::string& addr() const { return listener_.addr(); }

  std::size_t accepted() const;
  // The lines received on connection `index` so far.
  std::vector<std::string> received(std::size_t index) const;
  // Differences between what scripts expected and what clients sent, e.g.
  // `connection 0: expected "password secret", got "password x"`.
  std::vector<std::string> mismatches() const;

  // Waits until `count` connections have been accepted; false when `limit` passed first.
  bool waitAccepted(std::size_t count, std::chrono::milliseconds limit) const;
  // Waits until connection `index` has ended: the client closed it, or the handler hung up.
  bool waitEnded(std::size_t index, std::chrono::milliseconds limit) const;

  // Closes every open connection, as a server that restarts would, and keeps listening.
  void dropAll();

  // Stops listening, closes every connection and joins every thread. Stopping again has no
  // effect.
  void stop();

 private:
  friend class Session;
  FakeServer(platform::net::Listener listener, std::vector<Handler> handlers);

  void acceptLoop();
  void serve(std::size_t index, platform::net::LineConn conn);
  void record(std::size_t index, std::string line);
  void mismatch(std::size_t index, std::string text);

  platform::net::Listener listener_;
  const std::vector<Handler> handlers_;
  std::thread acceptor_;
  std::vector<std::thread> sessions_;  // the acceptor's until it is joined

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<platform::net::LineConn> conns_;
  std::vector<std::vector<std::string>> received_;
  std::vector<bool> ended_;
  std::vector<std::string> mismatches_;
  bool stopped_ = false;
};

}  // namespace ostrel::player::mpd::testing
