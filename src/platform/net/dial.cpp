#include "platform/net/dial.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/net/address.h"
#include "platform/net/deadline.h"
#include "platform/net/errors.h"
#include "platform/text/errno_text.h"

namespace platform::net {
namespace {

// Below this share of the time left, an address gets this much (or all that is left), so that
// a host with many addresses does not cut each attempt too short to succeed.
constexpr auto kMinAttempt = std::chrono::seconds(2);

Result<io::UniqueFd> connectTo(const Endpoint& endpoint, Clock::time_point deadline,
                               const Canceller& stop) {
  const auto failure = [&](const Error& cause) {
    return fail(opError("dial", endpoint.text(), cause));
  };
  io::UniqueFd fd(
      ::socket(endpoint.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) return failure(Error("socket: " + text::errnoText(errno)));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.addr), endpoint.size) == 0) {
    return fd;
  }
  if (errno != EINPROGRESS && errno != EINTR) return failure(Error(text::errnoText(errno)));

  const int rc = waitReady(fd.get(), POLLOUT, deadline, stop);
  if (rc == ETIMEDOUT) return failure(timeoutError());
  if (rc == ECANCELED) return failure(canceledError());
  if (rc != 0) return failure(Error(text::errnoText(rc)));
  int err = 0;
  socklen_t size = sizeof err;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  if (err != 0) return failure(Error(text::errnoText(err)));
  return fd;
}

}  // namespace

Result<LineConn> dialTcp(std::string_view addr, std::chrono::milliseconds timeout,
                         const Canceller& stop) {
  Result<std::vector<Endpoint>> endpoints = resolveTcp(addr);
  if (!endpoints) return fail(opError("dial", "", endpoints.error()));

  const Clock::time_point deadline = Clock::now() + timeout;
  std::optional<Error> first;
  for (std::size_t i = 0; i < endpoints->size(); ++i) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const auto remaining = static_cast<Clock::rep>(endpoints->size() - i);
    Clock::duration share = left / remaining;
    if (share < kMinAttempt) share = std::min<Clock::duration>(left, kMinAttempt);

    Result<io::UniqueFd> fd = connectTo((*endpoints)[i], Clock::now() + share, stop);
    if (fd) return LineConn(std::move(*fd), stop);
    if (!first) first = fd.error();
    if (stop.cancelled()) break;
  }
  if (!first) first = opError("dial", (*endpoints)[0].text(), timeoutError());
  return fail(*first);
}

}  // namespace platform::net
