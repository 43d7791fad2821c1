// What the screens cost while the player is connected, on a 128 × 64 SSD1306 panel at the
// default 15 frames a second: the CPU of one frame, both for drawing the screen alone and for
// the whole path a frame tick takes (drawing, handing the frame over, the driver's search for
// runs of changed pages, inverting them for the panel and the transfers to a bus that only
// counts), and the
// bytes an I²C bus carries per second. Every iteration is one frame of a clock that advances
// 1/15 s per frame, with a player report once a second, so the byte counts are those of a real
// run of (iterations / 15) seconds; the fixed iteration count spans ten minutes, so that the
// clock's once-a-minute change is counted ten times. Apart from those, what a new track with a
// hostile title costs the main loop: taking its status and drawing the next frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "allocation_counter.h"
#include "counting_conn.h"
#include "ostrel/controller/screen_panel.h"
#include "ostrel/visual/blank.h"
#include "ostrel/visual/clock.h"
#include "ostrel/visual/track.h"

namespace {

namespace visual = ostrel::visual;
namespace player = ostrel::player;
using Clock = visual::Screen::Clock;
using namespace std::chrono_literals;

constexpr int kFps = 15;
constexpr std::int64_t kFrames = kFps * 600;  // ten minutes
const Clock::duration kFrame = std::chrono::nanoseconds(1s) / kFps;
const ostrel::pixel::Rectangle kPanel{{0, 0}, {128, 64}};

using bench::BusCount;

// The clock of the run: monotonic time for the screens, and the wall clock it stands for.
struct RunClock {
  Clock::time_point now{1000s};
  std::int64_t wallStart = 1718371530;  // a Friday afternoon, two hours east of UTC

  platform::text::Time wall() const {
    const auto since =
        std::chrono::duration_cast<std::chrono::seconds>(now - Clock::time_point{1000s});
    return platform::text::Time::fromUnix(wallStart + since.count(), 0, {"CEST", 7200});
  }
};

enum class Kind { trackShort, trackLong, trackPaused, clock, blank };

const char* const kLongTitle = "A Title Far Too Long For Any Panel Of This Size, Sliding";

player::Status statusFor(Kind kind, Clock::duration elapsed) {
  auto t = std::make_shared<player::Track>();
  t->Title = kind == Kind::trackLong ? kLongTitle : "Alpha";
  t->Artist = "Ostrel Test Tones";
  t->Album = "Virtual Board";
  t->Duration = 3600s;
  player::Status s;
  s.Playing = true;
  s.Paused = kind == Kind::trackPaused;
  s.Elapsed = elapsed;
  s.Track = std::move(t);
  return s;
}

std::unique_ptr<visual::Screen> screenFor(Kind kind, RunClock& clock) {
  const visual::WallClock wall = [&clock] { return clock.wall(); };
  switch (kind) {
    case Kind::clock:
      return std::make_unique<visual::ClockScreen>(kPanel, wall);
    case Kind::blank:
      return std::make_unique<visual::Blank>();
    default:
      return std::make_unique<visual::TrackScreen>(kPanel, wall);
  }
}

// A 128 × 64 panel on a bus that counts, showing a screen.
struct CountedPanel {
  BusCount count;
  std::unique_ptr<ostrel::hardware::display::PagePanel> display;
  std::optional<ostrel::controller::ScreenPanel> screen;
};

// The panel of `chip` showing `screen`; null, with the benchmark skipped, when it cannot be
// made. It is in the inverse display the controller puts it in.
std::unique_ptr<CountedPanel> countedPanel(benchmark::State& state,
                                           std::unique_ptr<visual::Screen> screen,
                                           bench::Chip chip = bench::Chip::ssd1306) {
  auto panel = std::make_unique<CountedPanel>();
  auto display = bench::countedPanel(panel->count, chip);
  if (!display) {
    state.SkipWithError(display.error().message().c_str());
    return nullptr;
  }
  panel->display = std::move(*display);
  (void)panel->display->Fill(ostrel::pixel::Monochrome{1});
  panel->screen.emplace(*panel->display, std::move(screen));
  return panel;
}

// One frame per iteration through the whole path to a counting bus.
void BM_Frame(benchmark::State& state, Kind kind, bench::Chip chip = bench::Chip::ssd1306) {
  RunClock clock;
  const std::unique_ptr<CountedPanel> panel = countedPanel(state, screenFor(kind, clock), chip);
  if (!panel) return;
  BusCount& count = panel->count;
  ostrel::controller::ScreenPanel& screen = *panel->screen;
  screen.Update(statusFor(kind, 0s), clock.now);
  // The first frame goes whole; what follows is the steady state.
  (void)screen.Show(clock.now);
  count = {};

  player::Status report = statusFor(kind, 0s);
  const bench::AllocationCount before = bench::allocationsSoFar();
  std::int64_t frame = 0;
  for (auto _ : state) {
    clock.now += kFrame;
    ++frame;
    if (frame % kFps == 0 && kind != Kind::trackPaused) {
      report.Elapsed = frame * kFrame;
      screen.Update(report, clock.now);
    }
    platform::Status shown = screen.Show(clock.now);
    benchmark::DoNotOptimize(shown);
  }
  const bench::AllocationCount after = bench::allocationsSoFar();
  const double seconds = static_cast<double>(state.iterations()) / kFps;
  state.counters["bus bytes/s"] = static_cast<double>(count.bytes) / seconds;
  state.counters["I2C bytes/s"] = static_cast<double>(count.bytes + count.transfers) / seconds;
  state.counters["transfers/s"] = static_cast<double>(count.transfers) / seconds;
  state.counters["allocs/frame"] =
      static_cast<double>(after.calls - before.calls) / static_cast<double>(state.iterations());
}

// Drawing the screen alone, without the panel's share.
void BM_Render(benchmark::State& state, Kind kind) {
  RunClock clock;
  std::unique_ptr<visual::Screen> screen = screenFor(kind, clock);
  screen->Update(statusFor(kind, 0s), clock.now);
  ostrel::pixel::VerticalLSB frame = ostrel::pixel::NewVerticalLSB(kPanel);
  for (auto _ : state) {
    clock.now += kFrame;
    screen->Render(frame, clock.now);
    benchmark::DoNotOptimize(frame.Pix.data());
  }
}

// Titles built to hurt: one letter under 50,000 acute accents and 50,000 grave accents below
// (marks of two combining classes, which canonical ordering has to sort), and a plain megabyte.
std::string marksTitle() {
  std::string title = "a";
  for (int i = 0; i < 50'000; ++i) title += "\u0301";
  for (int i = 0; i < 50'000; ++i) title += "\u0316";
  return title;
}
std::string megabyteTitle() {
  return std::string(std::size_t{1} << 20, 'x');
}

// Each iteration is what the main loop does when a report brings a new track with `title`: the
// panel takes the status and draws its next frame. The artist changes every time, so that each
// report is a new track whose lines are all laid out again.
void BM_NewTrack(benchmark::State& state, const std::function<std::string()>& makeTitle) {
  RunClock clock;
  const std::unique_ptr<CountedPanel> panel =
      countedPanel(state, screenFor(Kind::trackShort, clock));
  if (!panel) return;
  ostrel::controller::ScreenPanel& screen = *panel->screen;
  const std::string title = makeTitle();
  player::Status reports[2] = {statusFor(Kind::trackShort, 0s), statusFor(Kind::trackShort, 0s)};
  for (int i = 0; i < 2; ++i) {
    auto t = std::make_shared<player::Track>(*reports[i].Track);
    t->Title = title;
    t->Artist = i == 0 ? "Ostrel Test Tones" : "Ostrel Test Tones, Again";
    reports[i].Track = std::move(t);
  }
  const bench::AllocationCount before = bench::allocationsSoFar();
  std::int64_t n = 0;
  for (auto _ : state) {
    clock.now += kFrame;
    screen.Update(reports[n++ % 2], clock.now);
    platform::Status shown = screen.Show(clock.now);
    benchmark::DoNotOptimize(shown);
  }
  const bench::AllocationCount after = bench::allocationsSoFar();
  const auto runs = static_cast<double>(state.iterations());
  state.counters["title bytes"] = static_cast<double>(title.size());
  state.counters["bytes/track"] = static_cast<double>(after.bytes - before.bytes) / runs;
}

BENCHMARK_CAPTURE(BM_NewTrack, marks_title, marksTitle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewTrack, megabyte_title, megabyteTitle)->Unit(benchmark::kMillisecond);

#define SCREEN_BENCHMARKS(fn)                                                       \
  BENCHMARK_CAPTURE(fn, track, Kind::trackShort)->Iterations(kFrames);              \
  BENCHMARK_CAPTURE(fn, track_sliding_title, Kind::trackLong)->Iterations(kFrames); \
  BENCHMARK_CAPTURE(fn, track_paused, Kind::trackPaused)->Iterations(kFrames);      \
  BENCHMARK_CAPTURE(fn, clock, Kind::clock)->Iterations(kFrames);                   \
  BENCHMARK_CAPTURE(fn, blank, Kind::blank)->Iterations(kFrames)

SCREEN_BENCHMARKS(BM_Frame);
SCREEN_BENCHMARKS(BM_Render);

// The sliding title on the other chips: an SH1106 addresses every run of a page with three
// command bytes, as the SSD1306 driver does.
BENCHMARK_CAPTURE(BM_Frame, track_sliding_title_sh1106, Kind::trackLong, bench::Chip::sh1106)
    ->Iterations(kFrames);
BENCHMARK_CAPTURE(BM_Frame, track_sliding_title_ssd1309, Kind::trackLong, bench::Chip::ssd1309)
    ->Iterations(kFrames);

}  // namespace

BENCHMARK_MAIN();
