#include "ostrel/controller/screen_factory.h"

#include <array>
#include <utility>

#include "ostrel/visual/blank.h"
#include "ostrel/visual/clock.h"
#include "ostrel/visual/spectrum.h"
#include "ostrel/visual/track.h"
#include "platform/text/time.h"

namespace ostrel::controller {
namespace {

using Maker = std::unique_ptr<visual::Screen> (*)(audio::Stream&, pixel::Rectangle);

struct Entry {
  std::string_view name;
  Maker make;
};

constexpr std::array<Entry, 4> kScreens = {{
    {"track",
     [](audio::Stream&, pixel::Rectangle bounds) -> std::unique_ptr<visual::Screen> {
       return std::make_unique<visual::TrackScreen>(bounds, &platform::text::Time::now);
     }},
    {"spectrum", [](audio::Stream& audio,
                    pixel::Rectangle bounds) { return visual::NewSpectrum(audio, bounds); }},
    {"clock",
     [](audio::Stream&, pixel::Rectangle bounds) -> std::unique_ptr<visual::Screen> {
       return std::make_unique<visual::ClockScreen>(bounds, &platform::text::Time::now);
     }},
    {"blank",
     [](audio::Stream&, pixel::Rectangle) -> std::unique_ptr<visual::Screen> {
       return std::make_unique<visual::Blank>();
     }},
}};

}  // namespace

std::unique_ptr<visual::Screen> MakeScreen(std::string_view name, audio::Stream& audio,
                                           pixel::Rectangle bounds) {
  for (const Entry& e : kScreens) {
    if (e.name == name) return e.make(audio, bounds);
  }
  return nullptr;
}

}  // namespace ostrel::controller
