// A run of frames of two 128 × 64 spectrum panels showing one stereo stream at 44.1 kHz while
// music-like sound plays, at 15 frames a second of the screens' clock: a plain program whose
// instructions bench/board_cost counts, on this machine under callgrind and on an emulated
// ARM1176 under qemu-arm. Each frame puts a frame's worth of new samples on the stream, waits
// until the tap has them, then draws both panels for the tick, as the controller does:
//
//   screens  each screen's Render alone: the analysis and the bars
//   panels   each panel's Show: the Render, the inversion for the panel, the search for what
//            changed and the SSD1306 driver, on a bus that only counts the bytes
//
// The sound is made before the first frame and the panels are set up then, so that the
// difference between two runs of different lengths (of 30 frames or more, which make the same
// sound) is what the frames between them cost.
//
// Usage: spectrum_frames FRAMES [screens|panels]      (default panels)
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "counting_conn.h"
#include "music.h"
#include "ostrel/audio/fake_stream_for_test.h"
#include "ostrel/audio/tap.h"
#include "ostrel/controller/screen_factory.h"
#include "ostrel/controller/screen_panel.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/screen.h"

namespace {

using Clock = ostrel::visual::Screen::Clock;

constexpr int kFps = 15;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr std::size_t kFrameSamples = kRate / kFps;
// Blocks of sound made before the run, played in turn: two seconds' worth, or fewer for a
// shorter run.
constexpr std::size_t kBlocks = std::size_t{2} * kFps;

int usage() {
  std::fputs("usage: spectrum_frames FRAMES [screens|panels]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  char* end = nullptr;
  const long frames = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || frames < 0) return usage();
  const std::string_view mode = argc == 3 ? argv[2] : "panels";
  if (mode != "screens" && mode != "panels") return usage();
  const bool panels = mode == "panels";

  std::vector<ostrel::audio::Block> sound;
  bench::Music music(kRate);
  const std::size_t blocks = std::min(kBlocks, static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < blocks; ++i) sound.push_back(music.next(kFrameSamples, kChannels));

  ostrel::audio::testing::FakeStream stream(kChannels, kRate);
  bench::BusCount count;
  std::vector<std::unique_ptr<ostrel::hardware::display::PagePanel>> displays;
  std::vector<std::unique_ptr<ostrel::visual::Screen>> screens;
  std::vector<ostrel::controller::ScreenPanel> shown;
  ostrel::pixel::VerticalLSB picture =
      ostrel::pixel::NewVerticalLSB(platform::raster::Rect(0, 0, 128, 64));
  for (int i = 0; i < 2; ++i) {
    auto display = bench::countedPanel(count);
    if (!display) {
      std::fprintf(stderr, "spectrum_frames: %s\n", display.error().message().c_str());
      return 1;
    }
    screens.push_back(ostrel::controller::MakeScreen("spectrum", stream, (*display)->Bounds()));
    displays.push_back(std::move(*display));
  }
  if (panels) {
    shown.reserve(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
      shown.emplace_back(*displays[i], std::move(screens[i]));
    }
  }
  // The tap the screens read, whose thread mixes each block as it comes.
  const std::shared_ptr<ostrel::audio::Tap> tap = ostrel::audio::Tap::Of(stream);
  count = {};

  Clock::time_point now = Clock::now();
  std::uint64_t heard = 0;
  int status = 0;
  for (long frame = 0; frame < frames && status == 0; ++frame) {
    if (!stream.queue.put(sound[static_cast<std::size_t>(frame) % blocks])) {
      std::fputs("spectrum_frames: the stream took no samples\n", stderr);
      status = 1;
      break;
    }
    heard += kFrameSamples;
    if (ostrel::audio::testing::waitForSamples(*tap, heard) != heard) {
      std::fputs("spectrum_frames: the tap had no samples\n", stderr);
      status = 1;
      break;
    }
    now += std::chrono::nanoseconds(1'000'000'000 / kFps);
    if (panels) {
      for (ostrel::controller::ScreenPanel& panel : shown) {
        if (platform::Status done = panel.Show(now); !done) {
          std::fprintf(stderr, "spectrum_frames: %s\n", done.error().message().c_str());
          status = 1;
        }
      }
    } else {
      for (const std::unique_ptr<ostrel::visual::Screen>& screen : screens) {
        screen->Render(picture, now);
      }
    }
  }
  std::printf("frames %ld mode %s bus_bytes %llu transfers %llu\n", frames,
              std::string(mode).c_str(), static_cast<unsigned long long>(count.bytes),
              static_cast<unsigned long long>(count.transfers));

  shown.clear();
  screens.clear();
  (void)stream.Halt();
  return status;
}
