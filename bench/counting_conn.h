// A display bus for benchmarks that takes every transfer and only counts it, and an SSD1306
// panel on one. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"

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

// A 128 × 64 SSD1306 panel whose transfers `count` counts, from its initialisation on.
inline platform::Result<std::unique_ptr<ostrel::hardware::display::ssd1306::Display>> countedPanel(
    BusCount& count) {
  ostrel::hardware::display::Options options;
  options.W = 128;
  options.H = 64;
  return ostrel::hardware::display::ssd1306::newDisplay(std::make_unique<CountingConn>(count),
                                                        options);
}

}  // namespace bench
