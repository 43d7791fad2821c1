// The owner of one file descriptor: closes it when dropped or reset, moves but never copies.
// Not thread-safe; the descriptor it holds may be used from any thread while it is owned.
#pragma once

#include <utility>

namespace platform::net {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes the descriptor now, if one is held.
  void reset() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace platform::net
