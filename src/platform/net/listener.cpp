#include "platform/net/listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/net/address.h"
#include "platform/net/deadline.h"
#include "platform/net/errors.h"
#include "platform/net/shared_socket.h"
#include "platform/text/errno_text.h"

namespace platform::net {

Listener::Listener(std::shared_ptr<SharedSocket> socket, std::string addr)
    : socket_(std::move(socket)), addr_(std::move(addr)) {}

Result<Listener> Listener::listen(std::string_view addr, int backlog) {
  Result<std::vector<Endpoint>> endpoints = resolveTcp(addr);
  if (!endpoints) return fail(opError("listen", "", endpoints.error()));
  const Endpoint& endpoint = endpoints->front();
  const auto failure = [&](std::string_view call) {
    std::string cause(call);
    cause += ": ";
    cause += text::errnoText(errno);
    return fail(opError("listen", endpoint.text(), Error(std::move(cause))));
  };

  io::UniqueFd fd(
      ::socket(endpoint.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) return failure("socket");
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.addr), endpoint.size) != 0) {
    return failure("bind");
  }
  if (::listen(fd.get(), backlog) != 0) return failure("listen");

  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    return failure("getsockname");
  }
  return Listener(std::make_shared<SharedSocket>(std::move(fd)),
                  endpointText(reinterpret_cast<const sockaddr*>(&bound), size));
}

Result<LineConn> Listener::accept() const {
  const auto failure = [&](const Error& cause) { return fail(opError("accept", addr_, cause)); };
  for (;;) {
    const SharedSocket::Use use(*socket_);
    if (!use) return failure(closedError());
    const int fd = ::accept4(use.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return LineConn(io::UniqueFd(fd));
    const int err = errno;
    if (socket_->closed()) return failure(closedError());
    // A connection that was reset while it waited is the client's problem, not the server's.
    if (err == EINTR || err == ECONNABORTED) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) return failure(Error(text::errnoText(err)));
    const int rc = waitReady(use.fd(), POLLIN, std::nullopt);
    if (rc != 0) return failure(Error(text::errnoText(rc)));
  }
}

void Listener::close() const {
  socket_->close();
}

}  // namespace platform::net
