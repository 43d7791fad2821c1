// A loopback port held bound but not listening, for tests of what a refused dial does: every
// connection to it is refused for as long as the object lives, and no other program can take
// the port in the meantime (as one could a port merely freed). Single-threaded.
//
//   const platform::net::testing::RefusingPort nobody;
//   dial(nobody.addr());  // "dial tcp 127.0.0.1:<port>: connection refused"
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "platform/io/unique_fd.h"

namespace platform::net::testing {

class RefusingPort {
 public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // A failure leaves port 0, whose dials are refused as well.
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }

  // "127.0.0.1:<port>".
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  io::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace platform::net::testing
