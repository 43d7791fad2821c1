// Counts every allocation made through the global operator new of the benchmark program, so
// that a benchmark can report allocations per operation beside its time. The counters are
// atomic and may be read from any thread.
//
//   runCounted(state, "poll", [&] { return parseStatus(...); });   // allocs/poll, bytes/poll
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench {

struct AllocationCount {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};

// The totals since the program started.
AllocationCount allocationsSoFar();

// Runs `step` once per iteration and reports the allocations of one run as "allocs/<unit>" and
// "bytes/<unit>".
template <typename Step>
void runCounted(benchmark::State& state, const std::string& unit, Step step) {
  const AllocationCount before = allocationsSoFar();
  for (auto _ : state) {
    auto result = step();
    benchmark::DoNotOptimize(result);
  }
  const AllocationCount after = allocationsSoFar();
  const auto runs = static_cast<double>(state.iterations());
  state.counters["allocs/" + unit] = static_cast<double>(after.calls - before.calls) / runs;
  state.counters["bytes/" + unit] = static_cast<double>(after.bytes - before.bytes) / runs;
}

}  // namespace bench
