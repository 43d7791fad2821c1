#include "platform/net/line_conn.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "platform/net/address.h"
#include "platform/net/deadline.h"
#include "platform/net/errors.h"
#include "platform/net/line_buffer.h"
#include "platform/net/shared_socket.h"
#include "platform/text/errno_text.h"

namespace platform::net {
namespace {

constexpr std::size_t kReadChunk = 4096;

std::string socketName(int fd, bool peer) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  const int rc = peer ? ::getpeername(fd, sa, &size) : ::getsockname(fd, sa, &size);
  if (rc != 0) return "?";
  return endpointText(sa, size);
}

}  // namespace

struct LineConn::State {
  State(io::UniqueFd fd, Canceller canceller) : socket(std::move(fd)), stop(std::move(canceller)) {}

  std::optional<std::chrono::milliseconds> timeout() const {
    const std::int64_t ms = timeoutMs.load(std::memory_order_relaxed);
    if (ms < 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
  }

  // Records a read failure for every later read and shuts the connection down.
  std::unexpected<Error> broken(Error err) {
    readError = err;
    socket.shutdown();
    return std::unexpected(std::move(err));
  }

  Error readFailure(const Error& cause) const { return opError("read", addrs, cause); }
  Error writeFailure(const Error& cause) const { return opError("write", addrs, cause); }

  SharedSocket socket;
  const Canceller stop;
  std::string local;
  std::string remote;
  std::string addrs;  // "local->remote", as errors name the connection
  std::atomic<std::int64_t> timeoutMs{-1};

  // The reader's.
  LineBuffer buffer{kMaxLine};
  std::optional<Error> readError;

  // The writer's.
  std::uint64_t nextId = 0;
};

LineConn::LineConn(io::UniqueFd socket, Canceller stop) {
  const int fd = socket.get();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // A written line is a whole request: it goes out at once instead of waiting for more.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  state_ = std::make_shared<State>(std::move(socket), std::move(stop));
  state_->local = socketName(fd, false);
  state_->remote = socketName(fd, true);
  state_->addrs = state_->local + "->" + state_->remote;
}

Result<std::string> LineConn::readLine(Deadline until) {
  State& s = *state_;
  if (s.readError) return fail(*s.readError);
  Deadline deadline = deadlineAfter(s.timeout());
  if (until && (!deadline || *until < *deadline)) deadline = until;
  char chunk[kReadChunk];
  for (;;) {
    // On every pass, not only in the wait: a peer that keeps sending never lets the read wait.
    if (s.stop.cancelled()) return s.broken(s.readFailure(canceledError()));
    auto next = s.buffer.next();
    if (!next) {
      return s.broken(
          s.readFailure(Error("line longer than " + std::to_string(next.error().max) + " bytes")));
    }
    if (std::optional<std::string>& line = *next) return std::move(*line);

    const SharedSocket::Use use(s.socket);
    if (!use) return s.broken(s.readFailure(closedError()));
    const ssize_t n = ::recv(use.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      s.buffer.append(std::string_view(chunk, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return s.broken(s.socket.closed() ? s.readFailure(closedError()) : eofError());
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) {
      return s.broken(
          s.readFailure(s.socket.closed() ? closedError() : Error(text::errnoText(err))));
    }
    const int rc = waitReady(use.fd(), POLLIN, deadline, s.stop);
    if (rc == ETIMEDOUT) return s.broken(s.readFailure(timeoutError()));
    if (rc == ECANCELED) return s.broken(s.readFailure(canceledError()));
    if (rc != 0) return s.broken(s.readFailure(Error(text::errnoText(rc))));
  }
}

Result<std::uint64_t> LineConn::writeLine(std::string_view line) {
  State& s = *state_;
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    return fail(s.writeFailure(Error("line holds a line break")));
  }
  std::string wire;
  wire.reserve(line.size() + 2);
  wire += line;
  wire += "\r\n";
  const Deadline deadline = deadlineAfter(s.timeout());

  const SharedSocket::Use use(s.socket);
  if (!use) return fail(s.writeFailure(closedError()));
  std::string_view rest = wire;
  while (!rest.empty()) {
    const ssize_t n = ::send(use.fd(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) {
      return fail(s.writeFailure(s.socket.closed() ? closedError() : Error(text::errnoText(err))));
    }
    const int rc = waitReady(use.fd(), POLLOUT, deadline, s.stop);
    if (rc == ETIMEDOUT) return fail(s.writeFailure(timeoutError()));
    if (rc == ECANCELED) return fail(s.writeFailure(canceledError()));
    if (rc != 0) return fail(s.writeFailure(Error(text::errnoText(rc))));
  }
  return s.nextId++;
}

void LineConn::setTimeout(std::optional<std::chrono::milliseconds> limit) {
  state_->timeoutMs.store(limit ? limit->count() : -1, std::memory_order_relaxed);
}

Status LineConn::setKeepAlive(const KeepAlive& keepAlive) {
  State& s = *state_;
  const SharedSocket::Use use(s.socket);
  if (!use) return fail(opError("set", s.addrs, closedError()));
  const int on = 1;
  const int idle = static_cast<int>(keepAlive.idle.count());
  const int interval = static_cast<int>(keepAlive.interval.count());
  if (::setsockopt(use.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      ::setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      ::setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
      ::setsockopt(use.fd(), IPPROTO_TCP, TCP_KEEPCNT, &keepAlive.count, sizeof keepAlive.count) !=
          0) {
    return fail(opError("set", s.addrs, Error("setsockopt: " + text::errnoText(errno))));
  }
  return {};
}

void LineConn::close() const {
  state_->socket.close();
}

const std::string& LineConn::localAddr() const {
  return state_->local;
}
const std::string& LineConn::remoteAddr() const {
  return state_->remote;
}

}  // namespace platform::net
