// A socket that any thread may close while other threads are blocked in it: closing shuts the
// socket down, which wakes them, and the descriptor is released only once the last of them has
// left, so a number the kernel hands out again is never used by mistake. Thread-safe.
#pragma once

#include <mutex>

#include "platform/io/unique_fd.h"

namespace platform::net {

class SharedSocket {
 public:
  explicit SharedSocket(io::UniqueFd fd) : fd_(std::move(fd)) {}
  SharedSocket(const SharedSocket&) = delete;
  SharedSocket& operator=(const SharedSocket&) = delete;

  // The descriptor borrowed for one operation; false once the socket is closed.
  class Use {
   public:
    explicit Use(SharedSocket& socket);
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }

   private:
    SharedSocket& socket_;
    int fd_;
  };

  // Shuts the socket down in both directions, waking every thread blocked in it; the descriptor
  // stays held, so later operations fail on the socket rather than on a stale number.
  void shutdown();

  // Shuts the socket down and releases the descriptor once no operation uses it. Closing again
  // has no effect.
  void close();

  bool closed() const;

 private:
  mutable std::mutex mutex_;
  io::UniqueFd fd_;
  int users_ = 0;
  bool closed_ = false;
};

}  // namespace platform::net
