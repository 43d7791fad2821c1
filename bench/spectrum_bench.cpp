// What the spectrum costs at each frame tick: the measurement of the newest samples alone (the
// windowed FFT and the band levels), the screen's whole Render (samples copied from the tap,
// measured, bars settled and drawn), and, with the SSD1306 driver on a bus that counts, the
// bytes sent each second while music-like sound plays at 15 frames a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "counting_conn.h"
#include "music.h"
#include "ostrel/audio/fake_stream_for_test.h"
#include "ostrel/audio/tap.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/spectrum.h"
#include "platform/dsp/band_levels.h"
#include "platform/raster/raster.h"

namespace {

using bench::BusCount;
using bench::CountingConn;
using bench::Music;
using ostrel::audio::Block;
using ostrel::audio::testing::FakeStream;
using Clock = ostrel::visual::Screen::Clock;

constexpr int kFps = 15;

// The measurement alone, at the rate of the argument with the 32 bands of a 128-column panel.
void BM_Analysis(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  auto levels = platform::dsp::BandLevels::Make({.sampleRateHz = rate, .bands = 32});
  if (!levels) return state.SkipWithError(levels.error().message().c_str());
  Music music(rate);
  const Block block = music.next(levels->size(), 1);
  std::vector<float> samples(block.size());
  for (std::size_t i = 0; i < block.size(); ++i)
    samples[i] = static_cast<float>(block[i]) / 32768.0F;
  std::vector<float> out(32);
  for (auto _ : state) {
    levels->measure(samples, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(levels->size());
}
BENCHMARK(BM_Analysis)->Arg(44100)->Arg(48000)->Arg(96000);

// A screen of 128 × the argument rows over a stereo stream at 44.1 kHz, its tap already filled.
struct Playing {
  explicit Playing(int rows)
      : stream(2, 44100),
        screen(ostrel::visual::NewSpectrum(stream, platform::raster::Rect(0, 0, 128, rows))),
        tap(ostrel::audio::Tap::Of(stream)),
        frame(ostrel::pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, rows))) {}
  ~Playing() {
    screen.reset();
    tap.reset();
    (void)stream.Halt();
  }

  // Plays `frames` frames of the music and waits until the tap has them.
  bool play(std::size_t frames) {
    if (!stream.queue.put(music.next(frames, 2))) return false;
    heard += frames;
    return ostrel::audio::testing::waitForSamples(*tap, heard) == heard;
  }

  FakeStream stream;
  std::unique_ptr<ostrel::visual::Screen> screen;
  std::shared_ptr<ostrel::audio::Tap> tap;
  ostrel::pixel::VerticalLSB frame;
  Music music{44100};
  std::uint64_t heard = 0;
};

// One frame of the screen while samples keep coming: every Render measures and draws.
void BM_SpectrumRender(benchmark::State& state) {
  Playing p(static_cast<int>(state.range(0)));
  if (!p.play(4096)) return state.SkipWithError("the tap had no samples");
  const Clock::time_point now = Clock::now();
  const bench::AllocationCount before = bench::allocationsSoFar();
  for (auto _ : state) {
    p.screen->Render(p.frame, now);
    benchmark::DoNotOptimize(p.frame.Pix.data());
  }
  const bench::AllocationCount after = bench::allocationsSoFar();
  state.counters["allocs/frame"] =
      static_cast<double>(after.calls - before.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpectrumRender)->Arg(64)->Arg(32);

// Twenty seconds of music at 15 frames a second, one frame per iteration, each drawn on an
// SSD1306 panel of 128 × the argument rows: the bytes its bus carries each second. The time
// per iteration includes waiting for the tap's thread and means nothing here.
void BM_SpectrumBusWhilePlaying(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  BusCount count;
  ostrel::hardware::display::Options options;
  options.W = 128;
  options.H = rows;
  auto panel = ostrel::hardware::display::ssd1306::newDisplay(std::make_unique<CountingConn>(count),
                                                              options);
  if (!panel) return state.SkipWithError(panel.error().message().c_str());
  Playing p(rows);
  Clock::time_point now = Clock::now();
  count = {};
  for (auto _ : state) {
    if (!p.play(44100 / kFps)) return state.SkipWithError("the tap had no samples");
    now += std::chrono::nanoseconds(1'000'000'000 / kFps);
    p.screen->Render(p.frame, now);
    if (!(*panel)->Draw(p.frame.Bounds(), p.frame, {0, 0})) state.SkipWithError("draw failed");
  }
  const double seconds = static_cast<double>(state.iterations()) / kFps;
  state.counters["bus bytes/s"] = static_cast<double>(count.bytes) / seconds;
  state.counters["I2C bytes/s"] = static_cast<double>(count.bytes + count.transfers) / seconds;
  state.counters["transfers/s"] = static_cast<double>(count.transfers) / seconds;
}
BENCHMARK(BM_SpectrumBusWhilePlaying)->Arg(64)->Arg(32)->Iterations(20 * kFps);

}  // namespace

BENCHMARK_MAIN();
