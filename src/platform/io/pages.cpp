#include "platform/io/pages.h"

#include <sys/mman.h>

namespace platform::io {

Pages Pages::map(std::size_t size) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return {};
  return {static_cast<std::uint8_t*>(data), size};
}

Pages& Pages::operator=(Pages&& other) noexcept {
  if (this != &other) {
    Pages gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Pages::~Pages() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

void Pages::release() {
  // A private anonymous mapping reads as zeros after this, which is all that is promised;
  // the call cannot fail on a mapping of our own.
  if (data_ != nullptr) ::madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace platform::io
