#include "ostrel/input/knob.h"

#include <pthread.h>

#include <array>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrel/hardware/hardware.h"
#include "ostrel/input/decoder.h"
#include "platform/log/log.h"
#include "platform/sync/select.h"
#include "platform/text/quote.h"

namespace ostrel::input {
namespace {

using platform::host::Pin;

// A configured pin and its role: "cw", "ccw", "sw"; or a display's "dc" of the "left display".
struct Named {
  std::string_view role;
  std::string_view owner;  // empty for the encoder's own pins
  std::string_view name;   // as written in the configuration
  Pin* pin = nullptr;
};

platform::Error encoderError(const platform::Error& cause) {
  return platform::Error::wrap("error loading the encoder", cause);
}

// The pins the two displays use, as far as they name any that exist.
std::vector<Named> displayPins(const config::Display& displays) {
  std::vector<Named> out;
  const std::pair<std::string_view, const config::DisplayConfig*> panels[] = {
      {"left display", &displays.Left}, {"right display", &displays.Right}};
  for (const auto& [owner, panel] : panels) {
    const std::pair<std::string_view, const std::string*> roles[] = {
        {"dc", &panel->DC}, {"reset", &panel->Reset}, {"bl", &panel->BL}};
    for (const auto& [role, name] : roles) {
      if (name->empty()) continue;
      if (Pin* pin = platform::host::pinByName(*name)) out.push_back({role, owner, *name, pin});
    }
  }
  return out;
}

}  // namespace

platform::Result<std::unique_ptr<Knob>> Knob::Open(const config::Encoder& encoder,
                                                   const config::Display& displays) {
  if (encoder.Type != "rotary") {
    return platform::fail(encoderError(platform::Error("its type must be \"rotary\", not " +
                                                       platform::text::quote(encoder.Type))));
  }
  std::vector<Named> own;
  const std::pair<std::string_view, const std::string*> roles[] = {
      {"cw", &encoder.CW}, {"ccw", &encoder.CCW}, {"sw", &encoder.Switch}};
  for (const auto& [role, name] : roles) {
    if (name->empty()) {
      if (role == "sw") continue;
      return platform::fail(encoderError(platform::Error("no " + std::string(role) + " pin")));
    }
    platform::Result<Pin*> pin = hardware::LookupPin(*name);
    if (!pin) {
      return platform::fail(encoderError(hardware::pinNotFoundError({std::string(role), *name})));
    }
    own.push_back({role, "", *name, *pin});
  }
  for (auto it = own.begin(); it != own.end(); ++it) {
    for (auto before = own.begin(); before != it; ++before) {
      if (before->pin == it->pin) {
        return platform::fail(encoderError(platform::Error(std::string(before->role) + " and " +
                                                           std::string(it->role) +
                                                           " pins are both " + it->pin->Name())));
      }
    }
    for (const Named& used : displayPins(displays)) {
      if (used.pin != it->pin) continue;
      return platform::fail(encoderError(platform::Error(
          std::string(it->role) + " pin " + platform::text::quote(it->name) + " is the " +
          std::string(used.role) + " pin of the " + std::string(used.owner))));
    }
  }

  std::vector<platform::host::WatchedLine> lines;
  std::string pins;
  for (const Named& n : own) {
    lines.push_back({n.pin, n.role == "sw" ? kSwitchDebounce : std::chrono::microseconds(0)});
    pins += (pins.empty() ? "" : " ") + std::string(n.role) + "=" + n.pin->Name();
  }
  platform::Result<platform::net::Canceller> wake = platform::net::Canceller::make();
  if (!wake) return platform::fail(encoderError(wake.error()));
  platform::Result<std::unique_ptr<platform::host::EdgeWatch>> watch =
      platform::host::watchEdges(lines);
  if (!watch) return platform::fail(encoderError(watch.error()));

  std::unique_ptr<Knob> knob(
      new Knob(std::move(*watch), std::move(*wake), own.size() > 2, std::move(pins)));
  try {
    knob->thread_ = std::thread([k = knob.get()] { k->run(); });
  } catch (const std::system_error& e) {
    return platform::fail(
        encoderError(platform::Error(std::string("starting its thread: ") + e.what())));
  }
  return knob;
}

Knob::Knob(std::unique_ptr<platform::host::EdgeWatch> watch, platform::net::Canceller wake,
           bool hasSwitch, std::string pins)
    : watch_(std::move(watch)),
      wake_(std::move(wake)),
      hasSwitch_(hasSwitch),
      pins_(std::move(pins)) {}

Knob::~Knob() {
  Halt();
  if (thread_.joinable()) thread_.join();
}

void Knob::Halt() {
  halted_.cancel();
  wake_.cancel();
  events_.close();
}

void Knob::run() {
  ::pthread_setname_np(::pthread_self(), "knob");
  const platform::log::Logger log = platform::log::root().with("type", "knob");

  platform::Result<std::vector<platform::host::Level>> levels = watch_->Levels();
  if (!levels) {
    log.error("knob not read", {{"error", levels.error()}});
    return;
  }
  const auto level = [&](std::size_t i) {
    return i < levels->size() ? (*levels)[i] : platform::host::Level::High;
  };
  Decoder decoder(level(Decoder::kChannelA), level(Decoder::kChannelB),
                  hasSwitch_ ? level(Decoder::kSwitch) : platform::host::Level::High);

  Event pending;
  bool handedOver = false;
  platform::sync::Select handOver;
  handOver.onCancel(halted_, [] {});
  handOver.onPut(events_, pending, [&handedOver](bool taken) { handedOver = taken; });

  std::vector<platform::host::Edge> edges;
  edges.reserve(platform::host::EdgeWatch::kMaxEdges);
  while (!halted_.cancelled()) {
    edges.clear();
    platform::Result<bool> woken = watch_->Wait(edges, wake_);
    if (!woken) {
      log.error("knob not read", {{"error", woken.error()}});
      return;
    }
    if (!*woken) return;
    for (const platform::host::Edge& edge : edges) {
      const Step step = decoder.edge(edge);
      pending.turn += step.turn;
      if (step.press) ++pending.presses;
    }
    if (pending == Event{}) continue;
    // Edges that come meanwhile wait in the kernel's queue and add up into the next report.
    handedOver = false;
    handOver.wait();
    if (!handedOver) return;
    pending = Event{};
  }
}

}  // namespace ostrel::input
