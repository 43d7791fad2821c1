#include "ostrel/main/heap.h"

#include <malloc.h>

namespace ostrel::main {

void shareOneHeap() {
  // A hint: the C library may refuse it (a sanitizer's allocator takes no part), and then
  // each thread has its arena, as by default.
  static_cast<void>(::mallopt(M_ARENA_MAX, 1));
}

}  // namespace ostrel::main
