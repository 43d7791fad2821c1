// The knob: the rotary encoder of the `input` block and its push switch, read on a thread of
// its own ("knob") that sleeps in the kernel until an edge comes, decodes the edges and hands
// what they meant to the controller. What comes while the controller has not yet taken the last
// report adds up into the next one.
//
//   auto knob = Knob::Open(config.Input.Encoder, config.Display);   // requests the lines
//   loop.onTake((*knob)->events(), [](std::optional<Knob::Event> e) { ... });
//   (*knob)->Halt();                                                // the thread ends at once
//
// Open, events, Halt and the destructor belong to one thread (the controller's).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "ostrel/config/config.h"
#include "platform/error/error.h"
#include "platform/host/host.h"
#include "platform/net/canceller.h"
#include "platform/sync/cancellation_token.h"
#include "platform/sync/chan.h"

namespace ostrel::input {

class Knob {
 public:
  // What the knob did since the last report.
  struct Event {
    int turn = 0;  // detents, clockwise positive
    int presses = 0;

    friend bool operator==(const Event&, const Event&) = default;
  };

  // How long the switch's level must stay put before the kernel reports its edge.
  static constexpr std::chrono::microseconds kSwitchDebounce{5000};

  // Checks the encoder block (its type must be "rotary"; cw and ccw name the channels A and B,
  // sw the switch, which may be left out; none may be a pin of the left or right display or
  // another of the encoder's), requests the lines and starts the thread. Errors, each prefixed
  // "error loading the encoder: ": `its type must be "rotary", not "push"`, `no cw pin`,
  // `invalid ccw pin "GPIO99"`, `sw pin "GPIO24" is the dc pin of the left display`, `cw and sw
  // pins are both GPIO5`, and those of the line request (a line the kernel holds is busy).
  static platform::Result<std::unique_ptr<Knob>> Open(const config::Encoder& encoder,
                                                      const config::Display& displays);

  Knob(const Knob&) = delete;
  Knob& operator=(const Knob&) = delete;
  // Halts and joins the thread.
  ~Knob();

  // The reports, each taken by the controller before the next is made; closed by Halt. Should
  // the lines fail, the thread ends with a log line that says why and reports nothing more.
  platform::sync::Chan<Event> events() const { return events_; }

  // Ends the thread's waits at once and closes the queue; calling again has no effect.
  void Halt();

  // "cw=GPIO5 ccw=GPIO6 sw=GPIO13", for the log.
  const std::string& pins() const { return pins_; }

 private:
  Knob(std::unique_ptr<platform::host::EdgeWatch> watch, platform::net::Canceller wake,
       bool hasSwitch, std::string pins);
  void run();

  std::unique_ptr<platform::host::EdgeWatch> watch_;  // the thread's until it is joined
  const platform::net::Canceller wake_;               // ends the wait for edges
  const platform::sync::CancellationToken halted_;    // ends the wait for the controller
  const bool hasSwitch_;
  const std::string pins_;
  platform::sync::Chan<Event> events_{0};
  std::thread thread_;
};

}  // namespace ostrel::input
