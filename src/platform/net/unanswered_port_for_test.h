// A loopback port that never answers a dial, for tests of waits that only a halt should end:
// its listener never accepts and its accept queue is full, so the kernel drops the SYN of every
// further dial, which then neither succeeds nor fails before its own time limit, as a dial to a
// host that is down does. Single-threaded; it holds the port until destroyed.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/net/dial.h"
#include "platform/net/errors.h"
#include "platform/net/listener.h"

namespace platform::net::testing {

class UnansweredPort {
 public:
  static Result<UnansweredPort> open() {
    // A backlog of 0 leaves room for about one connection, never accepted: dials fill the
    // queue until one is no longer answered.
    Result<Listener> listener = Listener::listen("127.0.0.1:0", 0);
    if (!listener) return fail(listener.error());
    std::vector<LineConn> fillers;
    for (int i = 0; i < 16; ++i) {
      Result<LineConn> filler = dialTcp(listener->addr(), std::chrono::milliseconds(200));
      if (!filler) {
        if (filler.error().as<Timeout>() == nullptr) return fail(filler.error());
        return UnansweredPort(std::move(*listener), std::move(fillers));
      }
      fillers.push_back(std::move(*filler));
    }
    return fail(Error("this kernel queued every connection"));
  }

  // "127.0.0.1:<port>".
  const std::string& addr() const { return listener_.addr(); }

 private:
  UnansweredPort(Listener listener, std::vector<LineConn> fillers)
      : listener_(std::move(listener)), fillers_(std::move(fillers)) {}

  Listener listener_;
  std::vector<LineConn> fillers_;  // what the queue holds
};

}  // namespace platform::net::testing
