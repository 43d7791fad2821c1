// Makes the screen a panel shows while the player is connected, by the name the `screens`
// block gives it ("track", "spectrum", "clock", "blank"). Thread-safe; the screens it makes
// are used from the controller's thread only.
#pragma once

#include <memory>
#include <string_view>

#include "ostrel/audio/stream.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/visual/screen.h"

namespace ostrel::controller {

// The screen called `name` for a panel of `bounds`; the spectrum reads `audio`, which must
// outlive it. Null for a name no screen has (the configuration lets none through).
std::unique_ptr<visual::Screen> MakeScreen(std::string_view name, audio::Stream& audio,
                                           pixel::Rectangle bounds);

}  // namespace ostrel::controller
