#include "platform/net/shared_socket.h"

#include <sys/socket.h>

namespace platform::net {

SharedSocket::Use::Use(SharedSocket& socket) : socket_(socket), fd_(-1) {
  const std::lock_guard lock(socket_.mutex_);
  if (socket_.closed_ || !socket_.fd_.valid()) return;
  ++socket_.users_;
  fd_ = socket_.fd_.get();
}

SharedSocket::Use::~Use() {
  if (fd_ < 0) return;
  const std::lock_guard lock(socket_.mutex_);
  if (--socket_.users_ == 0 && socket_.closed_) socket_.fd_.reset();
}

void SharedSocket::shutdown() {
  const std::lock_guard lock(mutex_);
  if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
}

void SharedSocket::close() {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  if (!fd_.valid()) return;
  ::shutdown(fd_.get(), SHUT_RDWR);
  if (users_ == 0) fd_.reset();
}

bool SharedSocket::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace platform::net
