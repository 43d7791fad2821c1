// What the spectrum costs at each frame tick: the measurement of a frame's samples alone (the
// filters, the windowed FFTs and the band levels), the screen's whole Render (samples copied from
// the tap, measured, bars settled and drawn), a frame of one or two panels showing one stream while
// music plays, and, with the SSD1306 driver on a bus that counts, the bytes sent each second while
// music-like sound plays at 15 frames a second.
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
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/spectrum.h"
#include "platform/dsp/band_levels.h"
#include "platform/dsp/spectra.h"
#include "platform/raster/raster.h"

namespace {

using bench::BusCount;
using bench::Music;
using ostrel::audio::Block;
using ostrel::audio::testing::FakeStream;
using Clock = ostrel::visual::Screen::Clock;

constexpr int kFps = 15;

// The measurement alone, at the rate of the argument with the 32 bands of a 128-column panel:
// a frame's new samples fed through the filters, both spectra taken, the bands read.
void BM_Analysis(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  auto spectra = platform::dsp::Spectra::Make(rate);
  if (!spectra) return state.SkipWithError(spectra.error().message().c_str());
  auto levels = platform::dsp::BandLevels::Make(*spectra, {.bands = 32});
  if (!levels) return state.SkipWithError(levels.error().message().c_str());
  Music music(rate);
  const Block block = music.next(static_cast<std::size_t>(rate) / kFps, 1);
  std::vector<float> out(32);
  for (auto _ : state) {
    spectra->feed(block);
    spectra->analyse();
    levels->measure(*spectra, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(block.size());
}
BENCHMARK(BM_Analysis)->Arg(44100)->Arg(48000)->Arg(96000);

// Screens of 128 × `rows` over one stereo stream at 44.1 kHz, as many as `panels`, and the
// tap they read.
struct Playing {
  explicit Playing(int rows, int panels = 1)
      : stream(2, 44100),
        tap(ostrel::audio::Tap::Of(stream)),
        frame(ostrel::pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, rows))) {
    for (int i = 0; i < panels; ++i) {
      screens.push_back(
          ostrel::visual::NewSpectrum(stream, platform::raster::Rect(0, 0, 128, rows)));
    }
    screen = screens.front().get();
  }
  ~Playing() {
    screens.clear();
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
  std::shared_ptr<ostrel::audio::Tap> tap;
  std::vector<std::unique_ptr<ostrel::visual::Screen>> screens;
  ostrel::visual::Screen* screen = nullptr;  // the first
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

// Frames as the controller draws them while music plays: a frame's worth of new samples (not
// timed), then each of the argument's number of 128 × 64 panels, all showing the one stream,
// drawn for the same tick. Twenty seconds of music, one frame per iteration. For the
// instructions a frame costs, count Render alone, with valgrind --tool=callgrind
// --toggle-collect='*Spectrum::Render*' on bench/spectrum_bench
// --benchmark_filter=BM_SpectrumFrames/2, and divide the count by the frames.
void BM_SpectrumFrames(benchmark::State& state) {
  Playing p(64, static_cast<int>(state.range(0)));
  Clock::time_point now = Clock::now();
  for (auto _ : state) {
    state.PauseTiming();
    if (!p.play(44100 / kFps)) return state.SkipWithError("the tap had no samples");
    now += std::chrono::nanoseconds(1'000'000'000 / kFps);
    state.ResumeTiming();
    for (auto& screen : p.screens) {
      screen->Render(p.frame, now);
      benchmark::DoNotOptimize(p.frame.Pix.data());
    }
  }
  state.counters["frames"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpectrumFrames)->Arg(1)->Arg(2)->Iterations(20 * kFps);

// Twenty seconds of music at 15 frames a second, one frame per iteration, each drawn on a panel
// of 128 × the first argument's rows, of the chip the second argument names (0 SSD1306, 1
// SH1106, 2 SSD1309): the bytes its bus carries each second. The time per iteration includes
// waiting for the tap's thread and means nothing here.
void BM_SpectrumBusWhilePlaying(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto chip = static_cast<bench::Chip>(state.range(1));
  state.SetLabel(bench::chipName(chip));
  BusCount count;
  auto panel = bench::countedPanel(count, chip, rows);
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
BENCHMARK(BM_SpectrumBusWhilePlaying)
    ->Args({64, 0})
    ->Args({32, 0})
    ->Args({64, 1})
    ->Args({64, 2})
    ->Iterations(20 * kFps);

}  // namespace

BENCHMARK_MAIN();
