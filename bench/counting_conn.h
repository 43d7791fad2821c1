// A panel's bus for the benchmarks: it takes every transfer and only counts the transfers and
// their bytes. Single-threaded, as the drivers that use it are.
#pragma once

#include <cstdint>
#include <span>

#include "ostrel/hardware/display/conn.h"

namespace bench {

struct BusCount {
  std::uint64_t transfers = 0;
  std::uint64_t bytes = 0;
};

class CountingConn final : public ostrel::hardware::display::Conn {
 public:
  explicit CountingConn(BusCount& count) : count_(count) {}
  platform::Status Tx(std::span<const std::uint8_t> bytes, bool) override {
    ++count_.transfers;
    count_.bytes += bytes.size();
    return {};
  }

 private:
  BusCount& count_;
};

}  // namespace bench
