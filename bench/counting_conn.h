// A display bus for benchmarks that takes every transfer and only counts it, and a panel of one
// of the drivers' chips (the SSD1306 unless asked otherwise) on one. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/page_panel.h"
#include "ostrel/hardware/display/sh1106/chip.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "ostrel/hardware/display/ssd1309/chip.h"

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

enum class Chip { ssd1306, sh1106, ssd1309 };

// A 128 × `rows` panel of `chip` (an SH1106 at its usual offset) whose transfers `count`
// counts, from its start-up on.
inline platform::Result<std::unique_ptr<ostrel::hardware::display::PagePanel>> countedPanel(
    BusCount& count, Chip chip = Chip::ssd1306, int rows = 64) {
  namespace display = ostrel::hardware::display;
  display::Options options;
  options.W = 128;
  options.H = rows;
  platform::Result<std::unique_ptr<display::PanelChip>> made =
      chip == Chip::sh1106    ? display::sh1106::MakeChip(options)
      : chip == Chip::ssd1309 ? display::ssd1309::MakeChip(options)
                              : display::ssd1306::MakeChip(options);
  if (!made) return platform::fail(made.error());
  return display::OpenPagePanel(std::make_unique<CountingConn>(count), std::move(*made), options);
}

// The chip's name, for the benchmarks' labels.
inline const char* chipName(Chip chip) {
  return chip == Chip::sh1106 ? "sh1106" : chip == Chip::ssd1309 ? "ssd1309" : "ssd1306";
}

}  // namespace bench
