// Memory of a mapping of its own, for a buffer that is large only now and then: the kernel
// hands a page over the first time it is written, and `release` gives them all back, so that
// room kept for a burst costs nothing while no burst comes. Moves but never copies; not
// thread-safe.
//
//   platform::io::Pages room = platform::io::Pages::map(64 * 1024);
//   if (!room.valid()) return fail(...errno...);
//   ::read(fd, room.bytes().data(), room.bytes().size());
//   room.release();  // reads as zeros again, and costs nothing until written
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace platform::io {

class Pages {
 public:
  // `size` bytes, all zero, in a private mapping of whole pages; not valid, with errno telling
  // why, when the system gives none (EINVAL for none at all).
  static Pages map(std::size_t size);

  Pages() = default;
  Pages(Pages&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Pages& operator=(Pages&& other) noexcept;
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages();

  bool valid() const { return data_ != nullptr; }
  // The `size` bytes asked for.
  std::span<std::uint8_t> bytes() const { return {data_, size_}; }
  // Gives every page back to the kernel: the bytes read as zero again, and the pages cost
  // nothing until they are written.
  void release();

 private:
  Pages(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform::io
