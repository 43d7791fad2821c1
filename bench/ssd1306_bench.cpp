// What a frame tick costs a 128 × 64 SSD1306 panel beside the bus itself: the driver compares
// the new frame with what it last sent and transfers only the window of change. Reports, per
// frame, the bus transfers, the bytes handed to the bus and the bytes an I²C bus would carry
// (one control byte more per transfer), and the allocations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "allocation_counter.h"
#include "counting_conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "ostrel/pixel/pixel.h"
#include "platform/raster/raster.h"

namespace {

namespace display = ostrel::hardware::display;
using bench::BusCount;
using bench::CountingConn;
using ostrel::pixel::NewVerticalLSB;
using ostrel::pixel::VerticalLSB;

using bench::BusCount;

// Draws `frames` in turn, one per iteration, on a panel that has already been sent its first
// (whole-screen) frame, and reports the bus traffic and allocations per frame.
void runFrames(benchmark::State& state, const VerticalLSB& a, const VerticalLSB& b) {
  BusCount count;
  auto panel = bench::countedPanel(count);
  if (!panel) {
    state.SkipWithError(panel.error().message().c_str());
    return;
  }
  display::PagePanel& d = **panel;
  const platform::raster::Rectangle all = d.Bounds();
  if (!d.Draw(all, b, {0, 0})) state.SkipWithError("first frame failed");
  count = {};

  const bench::AllocationCount before = bench::allocationsSoFar();
  bool second = false;
  for (auto _ : state) {
    second = !second;
    platform::Status drawn = d.Draw(all, second ? b : a, {0, 0});
    benchmark::DoNotOptimize(drawn);
  }
  const bench::AllocationCount after = bench::allocationsSoFar();
  const auto frames = static_cast<double>(state.iterations());
  state.counters["transfers/frame"] = static_cast<double>(count.transfers) / frames;
  state.counters["bus bytes/frame"] = static_cast<double>(count.bytes) / frames;
  state.counters["I2C bytes/frame"] = static_cast<double>(count.bytes + count.transfers) / frames;
  state.counters["allocs/frame"] = static_cast<double>(after.calls - before.calls) / frames;
}

VerticalLSB offlineLike() {
  // Some lit pixels spread over the panel, as a line of text would light them.
  VerticalLSB f = NewVerticalLSB(platform::raster::Rect(0, 0, 128, 64));
  for (int x = 0; x < 56; x += 3) f.SetBit(x, 25 + x % 7, true);
  return f;
}

// The frame the panel already shows, again: compare only, nothing on the bus.
void BM_UnchangedFrame(benchmark::State& state) {
  const VerticalLSB f = offlineLike();
  runFrames(state, f, f);
}
BENCHMARK(BM_UnchangedFrame);

// Frames that differ in one pixel: one page, one column.
void BM_OnePixelChange(benchmark::State& state) {
  const VerticalLSB a = offlineLike();
  VerticalLSB b = a;
  b.SetBit(64, 40, true);
  runFrames(state, a, b);
}
BENCHMARK(BM_OnePixelChange);

// Frames that differ in every byte: all eight pages of 128 columns.
void BM_FullRedraw(benchmark::State& state) {
  const VerticalLSB a = offlineLike();
  VerticalLSB b = a;
  for (std::uint8_t& byte : b.Pix) byte = static_cast<std::uint8_t>(~byte);
  runFrames(state, a, b);
}
BENCHMARK(BM_FullRedraw);

}  // namespace

BENCHMARK_MAIN();
