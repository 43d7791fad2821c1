// Counts every allocation made through the global operator new of the benchmark program, so
// that a benchmark can report allocations per operation beside its time. The counters are
// atomic and may be read from any thread.
#pragma once

#include <cstdint>

namespace bench {

struct AllocationCount {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};

// The totals since the program started.
AllocationCount allocationsSoFar();

}  // namespace bench
