// The hub of the running program: builds the player, the audio source and the two panels from
// the configuration, follows the player's events, draws the offline screen while the player is
// away and the configured screens while it is connected, and halts everything on the way out. Used
// from the main thread only; not thread-safe (the cancellation token given to Run is the only thing
// other threads touch).
//
//   auto controller = NewController(config);   // the error: "host setup failed"
//   platform::Status end = (*controller)->Run(token);   // until the token is set
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "ostrel/audio/stream.h"
#include "ostrel/config/config.h"
#include "ostrel/controller/rest.h"
#include "ostrel/controller/screen_panel.h"
#include "ostrel/hardware/hardware.h"
#include "ostrel/input/knob.h"
#include "ostrel/player/event.h"
#include "ostrel/player/player.h"
#include "ostrel/visual/offline.h"
#include "platform/error/error.h"
#include "platform/log/line_budget.h"
#include "platform/log/log.h"
#include "platform/sync/cancellation_token.h"

namespace ostrel::controller {

class Controller;
struct ControllerProbe;

// Initialises the hardware-access layer, then makes the player, the audio source and the left
// and right displays, in that order, each through its registry, and, when the configuration
// has a `controls` block, the knob of its `input` block. A failure halts whatever was made
// before it and is returned (display errors wrapped as "error loading left display driver: ..."
// and "... right ...", the knob's as "error loading the encoder: ..."); nothing is left running.
platform::Result<std::unique_ptr<Controller>> NewController(const config::Config& config);

// What NewController would refuse of the configuration, short of the network and the audio
// source, with NewController's own error: the hardware-access layer is initialised, the player
// and the audio source are checked through their registries (the type, the address's form, the
// password, the sample format; nothing is looked up or opened) and the left and right displays
// are made and halted again. Meant for a host whose devices are not acted on (a check's).
platform::Status Check(const config::Config& config);

class Controller {
 public:
  // The contrast of dimmed panels (of 255), or the panel's own when that is lower. Modules
  // differ: most look about half as bright at it, some hardly dimmer than at full contrast.
  static constexpr std::uint8_t kDimContrast = 16;
  // The frame interval used when the configuration gives no usable frame rate: 15 frames a
  // second.
  static constexpr std::chrono::nanoseconds kDefaultFrameInterval{1'000'000'000 / 15};
  // How often the loop looks whether a frame-rate report is due.
  static constexpr std::chrono::milliseconds kMeasuringInterval{25};

  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
  // Releases what teardown halted; the player's threads end here.
  ~Controller();

  // The main loop, on the calling thread, until the token is set (the result is then
  // platform::sync::cancelledError() itself) or the player's event queue fails or ends. Halts
  // the player, the audio source and the displays before it returns. Called once.
  platform::Status Run(const platform::sync::CancellationToken& token);

  // The time between two frames.
  std::chrono::nanoseconds frameInterval() const { return fps_; }

  // Each may be empty: only what was made successfully is kept. Nothing loads Color or
  // Stream yet; they are halted or left alone like the others.
  std::unique_ptr<hardware::Display> Left;
  std::unique_ptr<hardware::Display> Right;
  std::unique_ptr<hardware::Display> Color;
  std::shared_ptr<player::Player> Player;
  std::unique_ptr<audio::Stream> Audio;
  std::unique_ptr<audio::Stream> Stream;
  // Only with a `controls` block.
  std::unique_ptr<input::Knob> Knob;

 private:
  friend platform::Result<std::unique_ptr<Controller>> NewController(const config::Config& config);
  friend platform::Status Check(const config::Config& config);

  // What NewController would refuse of the configuration, short of the network and the audio
  // source, with NewController's own error: the hardware-access layer is initialised, the player
  // and the audio source are checked through their registries (the type, the address's form, the
  // password, the sample format; nothing is looked up or opened) and the left and right displays
  // are made and halted again. Meant for a host whose devices are not acted on (a check's).
  platform::Status Check(const config::Config& config);
  // The tests' way to the loop's steps, with a clock of their own.
  friend struct ControllerProbe;

  using TimePoint = ScreenPanel::Clock::time_point;

  // What the log says of a step that is tried again at every frame and may fail at every one (a
  // panel's transfer, the offline picture): its warnings within a line budget, the lines left out
  // counted in the field "dropped" of the next one written, and one line once it works again
  // (when the budget allows: a step that fails and works by turns is no louder).
  class Trouble {
   public:
    // The warning's message and the one once it works again (texts that outlive it, literals),
    // and the logger of both, with the fields that name the panel.
    Trouble(std::string_view failed, std::string_view recovered, platform::log::Logger log)
        : failed_(failed), recovered_(recovered), log_(std::move(log)) {}

    bool failing() const { return failing_; }
    void failed(const platform::Error& error, TimePoint now);
    // Also for a step that has not failed: then it does nothing.
    void worked(TimePoint now);

   private:
    // The logger for the next line written, with the lines dropped before it.
    platform::log::Logger counted(std::uint64_t dropped) const;

    std::string_view failed_;
    std::string_view recovered_;
    platform::log::Logger log_;
    platform::log::LineBudget budget_;
    bool failing_ = false;
  };

  // The screens drawn on the panels: the offline screen, and the screens of the panels the
  // `screens` block names, shown while the player is connected.
  struct Visual {
    std::optional<visual::Offline> offline;
    std::unique_ptr<ScreenPanel> left;
    std::unique_ptr<ScreenPanel> right;
  };

  Controller() = default;

  platform::Status loadPlayer(const config::Player& block);
  platform::Status loadAudio(const config::Audio& block);
  platform::Status loadDisplays(const config::Display& block);
  // Makes the screens the block names for the panels, when there is a block.
  void loadScreens(const std::optional<config::Screens>& block);
  // Opens the knob, when there is a `controls` block.
  platform::Status loadControls(const config::Config& config);
  // Halts, in this order, the knob, the player, the audio source and the left, right and colour
  // displays that exist, each whatever became of the others; the outcomes go to the log only.
  void teardown();
  // An event from the player's queue, taken at `now`.
  void handlePlayer(const player::EventPtr& event, TimePoint now);
  // What the knob did, taken at `now`: asks the player as the `controls` block says, and shows
  // the volume it asks for on the screens.
  void handleKnob(const input::Knob::Event& event, TimePoint now);
  // The knob turned the volume by `change` at `now`: asks the player, and shows the volume
  // asked for on the screens.
  void askVolume(int change, TimePoint now);
  // A person did something at `now`: resting panels wake, and the time with nothing playing
  // starts again.
  void noteActivity(TimePoint now);
  // What the player does now, as the panels' rest sees it.
  void notePlayer(Activity activity, TimePoint now);
  // Dims, switches off or wakes both panels as the rest timer decided; the log says so once.
  void applyRest(const RestTimer::Change& change);
  // Kept out of line: bench/board_cost counts its calls to tell the frames handled.
  [[gnu::noinline]] void handleFrame(TimePoint due);
  // Gives each panel that shows no picture of this program's yet one dark picture, so that it
  // does not show whatever its memory held at power-on (or a previous run's picture) for as
  // long as the player stays connected. A panel whose dark picture failed is tried again at
  // the next frame.
  void darkenUndrawn(TimePoint now);
  // The logger of every controller line: type=controller.
  static const platform::log::Logger& log();

  Visual visual_;
  std::chrono::nanoseconds fps_{kDefaultFrameInterval};  // an interval, despite its name
  bool connected_ = false;
  // The `controls` block, when there is one.
  std::optional<config::Controls> controls_;
  // The volume of the player's last status (none while it is away or has reported none yet),
  // and the one the knob last asked for while the screens still show it.
  std::optional<int> reportedVolume_;
  std::optional<int> askedVolume_;
  TimePoint askedVolumeShownUntil_;
  // The `rest` block, when there is one, and from the loop's start its timer and, with
  // `shift`, the round of the still pictures.
  std::optional<config::Rest> restBlock_;
  std::optional<RestTimer> rest_;
  std::optional<Shift> shift_;
  bool dimmed_ = false;  // the panels were last set to the dim contrast
  bool off_ = false;     // the panels were switched off to rest: nothing is drawn
  // Whether the left and right panel show a picture this program drew: the offline screen,
  // or the dark picture of a panel that the player's connection found undrawn.
  bool leftDrawn_ = false;
  bool rightDrawn_ = false;
  // The failures of the steps tried again at every frame, each followed on its own.
  Trouble offlineTrouble_{"offline render failed", "offline render recovered", log()};
  Trouble leftScreenTrouble_{"screen render failed", "screen render recovered",
                             log().with("panel", "left")};
  Trouble rightScreenTrouble_{"screen render failed", "screen render recovered",
                              log().with("panel", "right")};
  Trouble leftDarkTrouble_{"dark picture failed", "dark picture recovered",
                           log().with("screen", "left")};
  Trouble rightDarkTrouble_{"dark picture failed", "dark picture recovered",
                            log().with("screen", "right")};
};

}  // namespace ostrel::controller
