// A listening TCP socket that hands out accepted connections as LineConn, for servers such as
// the scripted MPD of the tests. Thread-safety: one thread accepts at a time; close() may come
// from any thread and ends a blocked accept. A handle: copies share one socket.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/net/line_conn.h"

namespace platform::net {

class SharedSocket;

class Listener {
 public:
  // Listens on "host:port" (the first address the host resolves to; port 0 picks a free one)
  // with at most `backlog` connections waiting to be accepted.
  static Result<Listener> listen(std::string_view addr, int backlog);

  // Waits for the next connection. Fails with "accept tcp ADDR: use of closed network
  // connection" once closed.
  Result<LineConn> accept() const;

  // The address it listens on, e.g. "127.0.0.1:40112".
  const std::string& addr() const { return addr_; }

  void close() const;

 private:
  Listener(std::shared_ptr<SharedSocket> socket, std::string addr);

  std::shared_ptr<SharedSocket> socket_;
  std::string addr_;
};

}  // namespace platform::net
