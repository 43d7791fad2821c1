// A line-oriented text connection over TCP, as MPD's protocol uses it: write a line (carriage
// return and line feed appended, sent at once, numbered from 0), read a line (at most kMaxLine
// bytes), an optional time limit per line, TCP keepalive, close.
//
// Thread-safety: one thread reads and one thread writes at a time; close() may come from any
// thread and ends a read or write blocked in another at once, and so does the connection's
// canceller, also while the peer keeps sending. A LineConn is a handle: copies
// share one connection, which lives as long as any copy, so a thread blocked in it keeps it
// alive even while the process ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/io/unique_fd.h"
#include "platform/net/canceller.h"
#include "platform/net/deadline.h"

namespace platform::net {

// TCP keepalive: after `idle` without traffic the kernel probes the peer every `interval`, and
// gives the connection up after `count` unanswered probes; a blocked read then fails.
struct KeepAlive {
  std::chrono::seconds idle;
  std::chrono::seconds interval;
  int count;
};

class LineConn {
 public:
  // The longest line readLine accepts, its line end not counted: ample for any MPD response
  // line, small enough that a peer sending an endless line cannot exhaust the board's memory.
  static constexpr std::size_t kMaxLine = std::size_t{1024} * 1024;

  // Takes over a connected TCP socket. Once `stop` fires, every read fails at once with
  // canceledError(), even one that the peer keeps feeding, and so does a write that would wait,
  // leaving the connection broken as any failure does.
  explicit LineConn(io::UniqueFd socket, Canceller stop = {});

  // The next line, without its line feed and a carriage return before it. A failed read
  // leaves the connection broken: it is shut down, and every later read fails the same way.
  // Errors: "EOF" (the peer closed; eofError()), "read tcp L->R: i/o timeout",
  // "read tcp L->R: line longer than 1048576 bytes", "read tcp L->R: use of closed network
  // connection" (closed on this side), "read tcp L->R: operation was canceled", and the
  // system's errors. A read that would still wait at `until` fails with the timeout too: the
  // caller's limit for a whole answer, when it comes before the one of each line.
  Result<std::string> readLine(Deadline until = std::nullopt);

  // Sends `line` with "\r\n" appended in one piece and returns its sequence number, counting
  // from 0. A line holding a carriage return or line feed is refused, since it would smuggle
  // in further lines. After a failed write the connection is in an unknown state; close it.
  // Never raises SIGPIPE.
  Result<std::uint64_t> writeLine(std::string_view line);

  // The time allowed for each later readLine and writeLine; none (the default) waits as long
  // as it takes.
  void setTimeout(std::optional<std::chrono::milliseconds> limit);

  Status setKeepAlive(const KeepAlive& keepAlive);

  // Shuts the connection down at once, waking a blocked read or write in any thread, and
  // releases the socket when no operation uses it any more. Closing again has no effect.
  void close() const;

  // The two ends, as "127.0.0.1:40112" and "127.0.0.1:6600".
  const std::string& localAddr() const;
  const std::string& remoteAddr() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::net
