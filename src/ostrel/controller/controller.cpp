#include "ostrel/controller/controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel/audio/registry.h"
#include "ostrel/controller/screen_factory.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/pixel/pixel.h"
#include "ostrel/player/registry.h"
#include "ostrel/visual/track.h"
#include "platform/host/host.h"
#include "platform/sync/chan.h"
#include "platform/sync/select.h"
#include "platform/sync/ticker.h"
#include "platform/text/time.h"

namespace ostrel::controller {
namespace {

using platform::sync::Ticker;

// How far apart two frame-rate reports are at least.
constexpr std::chrono::seconds kReportThreshold{1};

// How log lines show a value that is not there (no error, no event, no status), so that a
// line always has its fields.
constexpr const char* kAbsent = "<nil>";

// A halt's outcome as the log shows it.
platform::log::Field errorField(const platform::Status& status) {
  return {"error", status ? std::string(kAbsent) : status.error().message()};
}

// Initialises the hardware-access layer and logs what its drivers made of the host.
// What a press of the knob asks of the player under the `controls` block's `press`; nothing
// for "none".
std::optional<player::Action> pressAction(std::string_view press) {
  if (press == "toggle") return player::Action::toggle;
  if (press == "next") return player::Action::next;
  if (press == "stop") return player::Action::stop;
  return std::nullopt;
}

platform::Status initHost(const platform::log::Logger& log) {
  platform::host::setConsumer("ostrel");
  const platform::Result<platform::host::InitReport> host = platform::host::Init();
  if (!host) return platform::fail(host.error());
  // Failures first, then what was left out, then what works: the problems lead.
  for (const platform::host::DriverFailure& failed : host->failed) {
    log.trace("host driver failed to load",
              {{"driver", failed.text()},
               {"error", failed.error ? failed.error->message() : std::string(kAbsent)}});
  }
  for (const platform::host::DriverFailure& skipped : host->skipped) {
    log.trace("host driver skipped", {{"driver", skipped.text()}});
  }
  for (const std::string& loaded : host->loaded) {
    log.debug("host driver loaded", {{"driver", loaded}});
  }
  return {};
}

}  // namespace

platform::Result<std::unique_ptr<Controller>> NewController(const config::Config& config) {
  if (platform::Status host = initHost(Controller::log()); !host) {
    return platform::fail(host.error());
  }
  std::unique_ptr<Controller> c(new Controller());
  platform::Status built = c->loadPlayer(config.Player);
  if (built) built = c->loadAudio(config.Audio);
  if (built) built = c->loadDisplays(config.Display);
  if (built) built = c->loadControls(config);
  if (!built) {
    c->teardown();
    return platform::fail(built.error());
  }
  c->loadScreens(config.Screens);
  c->restBlock_ = config.Rest;
  return c;
}

platform::Status Check(const config::Config& config) {
  if (platform::Status host = initHost(Controller::log()); !host) return host;
  if (platform::Status player = player::Check(config.Player); !player) return player;
  if (platform::Status audio = audio::Check(config.Audio); !audio) return audio;
  // The panels and the knob are made as NewController makes them, on a host whose devices take
  // everything and do nothing, and let go again.
  std::unique_ptr<Controller> c(new Controller());
  platform::Status built = c->loadDisplays(config.Display);
  if (built) built = c->loadControls(config);
  c->teardown();
  return built;
}

Controller::~Controller() = default;

const platform::log::Logger& Controller::log() {
  // Never destroyed, like the root logger it comes from.
  static const platform::log::Logger* const logger =
      new platform::log::Logger(platform::log::root().with("type", "controller"));
  return *logger;
}

platform::Status Controller::loadPlayer(const config::Player& block) {
  platform::Result<std::shared_ptr<player::Player>> made = player::New(block);
  if (!made) return platform::fail(made.error());
  Player = std::move(*made);
  return {};
}

platform::Status Controller::loadAudio(const config::Audio& block) {
  platform::Result<std::unique_ptr<audio::Stream>> made = audio::New(block);
  if (!made) return platform::fail(made.error());
  Audio = std::move(*made);
  return {};
}

platform::Status Controller::loadDisplays(const config::Display& block) {
  const std::chrono::nanoseconds interval =
      block.FPS == 0 ? std::chrono::nanoseconds(0)
                     : std::chrono::nanoseconds(std::int64_t{1'000'000'000} / block.FPS);
  if (interval <= std::chrono::nanoseconds(0)) {
    log().debug("setting default frame rate", {{"fps", interval}});
    fps_ = kDefaultFrameInterval;
  } else {
    log().debug("setting frame rate", {{"fps", interval}});
    fps_ = interval;
  }

  platform::Result<std::unique_ptr<hardware::Display>> left = hardware::display::Load(block.Left);
  if (!left) {
    return platform::fail(platform::Error::wrap("error loading left display driver", left.error()));
  }
  Left = std::move(*left);
  // The whole-screen operation once, as every display expects; its colour says nothing.
  if (platform::Status filled = Left->Fill(pixel::Monochrome{1}); !filled) return filled;

  platform::Result<std::unique_ptr<hardware::Display>> right = hardware::display::Load(block.Right);
  if (!right) {
    return platform::fail(
        platform::Error::wrap("error loading right display driver", right.error()));
  }
  Right = std::move(*right);
  if (platform::Status filled = Right->Fill(pixel::Monochrome{1}); !filled) return filled;

  visual_.offline = visual::NewOffline(platform::text::Time::now(), *Left, *Right, nullptr);
  return {};
}

void Controller::loadScreens(const std::optional<config::Screens>& block) {
  if (!block) return;
  log().debug("showing screens while connected", {{"left", block->Left}, {"right", block->Right}});
  const auto panel = [&](const std::string& name, hardware::Display& display) {
    std::unique_ptr<visual::Screen> screen = MakeScreen(name, *Audio, display.Bounds());
    return screen ? std::make_unique<ScreenPanel>(display, std::move(screen)) : nullptr;
  };
  visual_.left = panel(block->Left, *Left);
  visual_.right = panel(block->Right, *Right);
}

platform::Status Controller::loadControls(const config::Config& config) {
  if (!config.Controls) return {};
  platform::Result<std::unique_ptr<input::Knob>> knob =
      input::Knob::Open(config.Input.Encoder, config.Display);
  if (!knob) return platform::fail(knob.error());
  Knob = std::move(*knob);
  controls_ = config.Controls;
  log().debug("reading the knob", {{"pins", Knob->pins()},
                                   {"turn", controls_->Turn},
                                   {"press", controls_->Press},
                                   {"step", controls_->Step}});
  return {};
}

platform::Status Controller::Run(const platform::sync::CancellationToken& token) {
  platform::Result<platform::sync::Chan<player::EventPtr>> events = Player->Events();
  if (!events) {
    teardown();
    return platform::fail(events.error());
  }
  log().info("Ostrel controller running...");
  if (restBlock_) {
    const TimePoint start = ScreenPanel::Clock::now();
    rest_.emplace(*restBlock_, start);
    if (restBlock_->Shift) shift_.emplace(start);
  }

  // Declared before the Select, which borrows them.
  Ticker frames(fps_);
  Ticker measuring(kMeasuringInterval);
  std::int64_t frameCount = 0;
  std::optional<Ticker::TimePoint> lastReport;  // unset: the first measuring tick reports
  std::optional<platform::Error> end;

  platform::sync::Select loop;
  loop.onCancel(token, [&] { end = platform::sync::cancelledError(); });
  loop.onTick(measuring, [&](Ticker::TimePoint due) {
    if (lastReport && due - *lastReport <= kReportThreshold) return;
    // Below the usual level: its field is not even made then.
    if (platform::log::enabled(platform::log::Level::debug)) {
      log().debug("frame rate", {{"fps", frameCount}});
    }
    lastReport = due;
    frameCount = 0;
  });
  loop.onTick(frames, [&](Ticker::TimePoint due) {
    handleFrame(due);
    ++frameCount;
  });
  loop.onTake(*events, [&](std::optional<player::EventPtr> event) {
    if (event) {
      handlePlayer(*event, ScreenPanel::Clock::now());
    } else {
      end = platform::Error("player event queue closed");
    }
  });
  if (Knob) {
    // The knob's queue closes only when the knob is halted, which comes after the loop.
    loop.onTake(Knob->events(), [&](std::optional<input::Knob::Event> event) {
      if (event) handleKnob(*event, ScreenPanel::Clock::now());
    });
  }
  while (!end) loop.wait();

  measuring.stop();
  frames.stop();
  teardown();
  return platform::fail(*end);
}

void Controller::Trouble::failed(const platform::Error& error, TimePoint now) {
  failing_ = true;
  const platform::log::LineBudget::Verdict line = budget_.take(now);
  if (line.log) counted(line.dropped).warning(failed_, {{"error", error}});
}

void Controller::Trouble::worked(TimePoint now) {
  if (!failing_ || !budget_.allows(now)) return;
  failing_ = false;
  counted(budget_.take(now).dropped).info(recovered_);
}

platform::log::Logger Controller::Trouble::counted(std::uint64_t dropped) const {
  return dropped == 0 ? log_ : log_.with({{"dropped", dropped}});
}

void Controller::handlePlayer(const player::EventPtr& event, TimePoint now) {
  const std::string text = event ? event->String() : std::string(kAbsent);
  log().trace("new event", {{"from", "player"}, {"event", text}});

  const player::Event* e = event.get();
  if (const auto* play = dynamic_cast<const player::PlayEvent*>(e)) {
    log().info("now playing", {{"from", "player"}, {"track", player::trackText(play->Track)}});
  } else if (const auto* status = dynamic_cast<const player::StatusEvent*>(e)) {
    log().trace("player status",
                {{"from", "player"},
                 {"state", status->Status ? status->Status->String() : std::string(kAbsent)}});
    if (status->Status) {
      notePlayer(!status->Status->Playing ? Activity::stopped
                 : status->Status->Paused ? Activity::paused
                                          : Activity::playing,
                 now);
      reportedVolume_ = status->Status->Volume;
      for (ScreenPanel* panel : {visual_.left.get(), visual_.right.get()}) {
        if (panel != nullptr) panel->Update(*status->Status, now);
      }
    }
  } else if (dynamic_cast<const player::ConnectedEvent*>(e) != nullptr) {
    log().info("player connected", {{"from", "player"}});
    connected_ = true;
    // A panel switched off to rest stays dark until it wakes.
    if (!off_) darkenUndrawn(now);
    // The panels hold the offline picture: the screens' first frames go over whole. And what
    // the screens draw from now on is gone from the panels when the offline screen comes back.
    for (ScreenPanel* panel : {visual_.left.get(), visual_.right.get()}) {
      if (panel != nullptr) panel->Forget();
    }
    visual_.offline->Forget();
  } else if (dynamic_cast<const player::DisconnectedEvent*>(e) != nullptr) {
    log().warning("player disconnected", {{"from", "player"}});
    connected_ = false;
    notePlayer(Activity::disconnected, now);
    reportedVolume_.reset();
    for (ScreenPanel* panel : {visual_.left.get(), visual_.right.get()}) {
      if (panel != nullptr) panel->Hide();
    }
  } else {
    log().warning("unhandled event", {{"from", "player"}, {"event", text}});
  }
}

void Controller::handleKnob(const input::Knob::Event& event, TimePoint now) {
  noteActivity(now);
  if (!controls_) return;
  const config::Controls& controls = *controls_;
  log().debug("knob", {{"turn", event.turn}, {"presses", event.presses}});
  if (event.turn != 0 && controls.Turn == "volume") {
    askVolume(event.turn * controls.Step, now);
  } else if (event.turn != 0 && controls.Turn == "track") {
    const player::Action way = event.turn > 0 ? player::Action::next : player::Action::previous;
    for (int i = 0; i < std::abs(event.turn); ++i) Player->Request(way);
  }
  if (const std::optional<player::Action> press = pressAction(controls.Press)) {
    for (int i = 0; i < event.presses; ++i) Player->Request(*press);
  }
}

void Controller::askVolume(int change, TimePoint now) {
  Player->ChangeVolume(change);
  // What the screens show until the player's next status confirms it: the volume asked for,
  // counted from the last one asked while that still shows.
  const std::optional<int> base =
      askedVolume_ && now < askedVolumeShownUntil_ ? askedVolume_ : reportedVolume_;
  if (!base || *base < 0) return;
  const int asked = std::clamp(*base + change, 0, 100);
  askedVolume_ = asked;
  askedVolumeShownUntil_ = now + visual::TrackScreen::kVolumeShown;
  for (ScreenPanel* panel : {visual_.left.get(), visual_.right.get()}) {
    if (panel != nullptr) panel->ShowVolume(asked, now);
  }
}

void Controller::noteActivity(TimePoint now) {
  if (!rest_) return;
  if (const std::optional<RestTimer::Change> change = rest_->touched(now)) applyRest(*change);
}

void Controller::notePlayer(Activity activity, TimePoint now) {
  if (!rest_) return;
  if (const std::optional<RestTimer::Change> change = rest_->player(activity, now)) {
    applyRest(*change);
  }
}

void Controller::applyRest(const RestTimer::Change& change) {
  const platform::log::Field reason{"reason", std::string(change.reason)};
  const std::pair<hardware::Display*, std::string_view> panels[] = {{Left.get(), "left"},
                                                                    {Right.get(), "right"}};
  // A panel that fails its step is said and the other takes it all the same.
  const auto done = [](std::string_view side, const platform::Status& status) {
    if (!status)
      log().warning("panel rest step failed", {{"panel", side}, {"error", status.error()}});
  };
  switch (change.step) {
    case RestTimer::Step::dimmed:
      log().info("panels dimmed", {reason});
      for (const auto& [display, side] : panels) {
        done(side, display->SetContrast(std::min(kDimContrast, display->StartContrast())));
      }
      dimmed_ = true;
      break;
    case RestTimer::Step::off:
      log().info("panels off", {reason});
      for (const auto& [display, side] : panels) done(side, display->Halt());
      off_ = true;
      break;
    case RestTimer::Step::awake:
      log().info("panels awake", {reason});
      for (const auto& [display, side] : panels) {
        if (dimmed_) done(side, display->SetContrast(display->StartContrast()));
        // The panel may have kept its picture while off, but a whole one removes every doubt.
        if (off_) done(side, display->SwitchOn());
      }
      dimmed_ = off_ = false;
      break;
  }
}

void Controller::handleFrame(TimePoint due) {
  if (rest_) {
    if (const std::optional<RestTimer::Change> change = rest_->tick(due)) applyRest(*change);
    if (off_) return;
  }
  const pixel::Point shift = shift_ ? shift_->at(due) : pixel::Point{0, 0};
  if (connected_) {
    darkenUndrawn(due);
    const std::pair<ScreenPanel*, Trouble*> panels[] = {
        {visual_.left.get(), &leftScreenTrouble_}, {visual_.right.get(), &rightScreenTrouble_}};
    for (const auto& [panel, trouble] : panels) {
      if (panel == nullptr) continue;
      if (platform::Status shown = panel->Show(due, shift); !shown) {
        trouble->failed(shown.error(), due);
      } else {
        trouble->worked(due);
      }
    }
    return;
  }
  if (platform::Status rendered = visual_.offline->Render(shift); !rendered) {
    offlineTrouble_.failed(rendered.error(), due);
    return;
  }
  offlineTrouble_.worked(due);
  leftDrawn_ = rightDrawn_ = true;
}

void Controller::darkenUndrawn(TimePoint now) {
  const auto darken = [now](hardware::Display& display, bool& drawn, Trouble& trouble,
                            std::string_view side) {
    if (drawn) {
      // Drawn at last: the line that says so, when the budget held it back.
      trouble.worked(now);
      return;
    }
    const pixel::VerticalLSB dark = pixel::NewVerticalLSB(display.Bounds());
    // Said once, not again at each frame that tries again.
    if (!trouble.failing()) {
      log().debug("drawing dark picture on undrawn panel", {{"screen", side}});
    }
    if (platform::Status sent = display.Draw(dark.Rect, dark, {0, 0}); !sent) {
      trouble.failed(sent.error(), now);
      return;
    }
    drawn = true;
    trouble.worked(now);
  };
  darken(*Left, leftDrawn_, leftDarkTrouble_, "left");
  darken(*Right, rightDrawn_, rightDarkTrouble_, "right");
}

void Controller::teardown() {
  if (Knob) {
    Knob->Halt();
    log().debug("halt knob", {errorField({})});
  }
  if (Player) log().debug("halt player", {errorField(Player->Halt())});
  if (Audio) log().debug("halt audio", {errorField(Audio->Halt())});
  if (Left) log().debug("halt left screen", {errorField(Left->Halt())});
  if (Right) log().debug("halt right screen", {errorField(Right->Halt())});
  if (Color) log().debug("halt color screen", {errorField(Color->Halt())});
}

}  // namespace ostrel::controller
