// The owner of one file descriptor, the one such type of every layer (sockets, devices, files,
// pipes): closes it when dropped, reset or closed; moves but never copies.
//
//   platform::io::UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!file.valid()) return fail(...);
//   ::read(file.get(), buf, size);
//
// Not thread-safe; the descriptor it holds may be used from any thread while it is owned.
#pragma once

#include <utility>

namespace platform::io {

// Closes descriptors for a layer that sends its system calls through a seam of its own (the
// Linux drivers' Sys), so that a test playing the kernel sees the close as well.
class Closer {
 public:
  // 0, or minus the errno value.
  virtual int close(int fd) = 0;

 protected:
  ~Closer() = default;
};

class UniqueFd {
 public:
  UniqueFd() = default;
  // Closed with close(2).
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  // Closed through `closer`, which outlives the owner.
  UniqueFd(int fd, Closer& closer) noexcept : fd_(fd), closer_(&closer) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)), closer_(other.closer_) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
      closer_ = other.closer_;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes the descriptor now, if one is held: 0, or the errno value the close reported. Linux
  // releases the descriptor even then (EINTR included), so it is never closed twice.
  int close() noexcept;
  // Closes the descriptor now, if one is held, for an owner with no use for close's error.
  void reset() noexcept { (void)close(); }

 private:
  int fd_ = -1;
  Closer* closer_ = nullptr;  // nullptr: close(2)
};

}  // namespace platform::io
