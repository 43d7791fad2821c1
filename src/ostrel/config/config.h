// The records that hold the whole configuration of the daemon, one per block of the
// configuration file; `Load` (load.h) fills them. Plain values: read-only once loaded and safe
// to share between threads from then on.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::config {

// One panel: the `left`, `right` and `color` blocks of `display`.
struct DisplayConfig {
  std::string Name;  // no key of its own: always empty
  std::string Type;
  std::string Mode;
  std::string Size;
  std::string Bus;
  std::string Address;  // `addr`
  std::string Freq;     // `frequency`
  std::string Reset;
  std::string DC;
  std::string CS;
  std::string BL;
  std::string Host;
  std::string Port;
  std::string Rotate;
  bool Flip = false;
  bool Mirror = false;  // no key of its own: always false
  // `offset`: the first memory column of the glass; absent, the driver's own default.
  std::optional<std::int32_t> Offset;
  // `contrast`: sent at start; absent, the driver's start-up sequence as it is.
  std::optional<std::int32_t> Contrast;

  friend bool operator==(const DisplayConfig&, const DisplayConfig&) = default;
};

// The `display` block.
struct Display {
  std::int32_t FPS = 0;  // 0: the controller's default frame rate
  DisplayConfig Left;
  DisplayConfig Right;
  DisplayConfig Color;

  friend bool operator==(const Display&, const Display&) = default;
};

// The `encoder` block inside `input`.
struct Encoder {
  std::string Type;
  std::string CW;
  std::string CCW;
  std::string Switch;  // `sw`

  friend bool operator==(const Encoder&, const Encoder&) = default;
};

// The `input` block.
struct Input {
  config::Encoder Encoder;

  friend bool operator==(const Input&, const Input&) = default;
};

// The `audio` block: the raw PCM source.
struct Audio {
  std::string Type;
  std::string Path;
  std::string Host;
  double Rate = 0;  // hertz
  std::int32_t Channels = 0;
  std::int32_t Bits = 0;

  friend bool operator==(const Audio&, const Audio&) = default;
};

// The `player` block: which music player to follow and how to reach it.
struct Player {
  std::string Type;  // empty or "auto": detect
  std::string Host;
  std::string Password;

  friend bool operator==(const Player&, const Player&) = default;
};

// The `screens` block: what each panel shows while the player is connected. Each value is one
// of kScreenNames; an empty one (the attribute left out) leaves the panel as it is without the
// block: showing its last offline picture.
struct Screens {
  std::string Left;
  std::string Right;

  friend bool operator==(const Screens&, const Screens&) = default;
};

// The screens a panel can show, in the order the diagnostics name them.
inline const std::vector<std::string>& screenNames() {
  static const std::vector<std::string> names = {"track", "spectrum", "clock", "blank"};
  return names;
}

// The `rest` block: how the panels rest while nothing plays, so that an OLED that sits on a
// shelf for years does not wear where it is lit. A zero span is a step left out.
struct Rest {
  std::chrono::nanoseconds Dim{0};  // after this long, the panels dim
  std::chrono::nanoseconds Off{0};  // after this long, they switch off; longer than Dim
  bool Shift = false;               // still pictures move by a pixel or two now and then

  friend bool operator==(const Rest&, const Rest&) = default;
};

// The `controls` block: what the encoder of the `input` block does. Without the block nothing
// reads the encoder. The values are among the lists below; an attribute left out keeps the
// default here.
struct Controls {
  std::string Turn = "volume";   // one of turnActions()
  std::string Press = "toggle";  // one of pressActions()
  std::int32_t Step = 2;         // volume percent per detent, 1 to 100

  friend bool operator==(const Controls&, const Controls&) = default;
};

// What turning the knob does: the volume, the track (next clockwise, previous the other way),
// or nothing.
inline const std::vector<std::string>& turnActions() {
  static const std::vector<std::string> names = {"volume", "track", "none"};
  return names;
}

// What pressing the knob does: play or pause, the next track, stop, or nothing.
inline const std::vector<std::string>& pressActions() {
  static const std::vector<std::string> names = {"toggle", "next", "stop", "none"};
  return names;
}

// The bounds of Controls::Step.
inline constexpr std::int32_t kMinStep = 1;
inline constexpr std::int32_t kMaxStep = 100;

// The whole file.
struct Config {
  config::Display Display;
  config::Input Input;
  config::Audio Audio;
  config::Player Player;
  std::optional<config::Screens> Screens;    // the block is optional
  std::optional<config::Rest> Rest;          // the block is optional
  std::optional<config::Controls> Controls;  // the block is optional

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace ostrel::config
