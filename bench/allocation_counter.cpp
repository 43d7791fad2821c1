#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint64_t> bytes{0};

void* countedAllocation(std::size_t size) {
  calls.fetch_add(1, std::memory_order_relaxed);
  bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

AllocationCount allocationsSoFar() {
  return AllocationCount{calls.load(std::memory_order_relaxed),
                         bytes.load(std::memory_order_relaxed)};
}

}  // namespace bench

// The plain forms are replaced; the library's nothrow forms call them, and the aligned forms
// (which nothing here uses) keep their own matching pair.
void* operator new(std::size_t size) {
  return bench::countedAllocation(size);
}
void* operator new[](std::size_t size) {
  return bench::countedAllocation(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
