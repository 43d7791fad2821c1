// A one-shot stop for the socket waits of one owner: once cancel() is called, every dial, read
// and write that watches it ends at once, and so does every later wait. It is how a component
// that is being halted ends a connection attempt that no time limit would end soon enough.
//
//   auto stop = Canceller::make();                     // before the waits begin
//   auto conn = dialTcp("musicbox:6600", 5s, *stop);   // another thread: stop->cancel()
//
// Thread-safe; a Canceller is a handle and copies share one stop. One made by the default
// constructor never fires.
#pragma once

#include <memory>

#include "platform/error/error.h"

namespace platform::net {

class Canceller {
 public:
  Canceller() = default;

  // A canceller that can fire, backed by an eventfd. Errors: "eventfd: <system text>".
  static Result<Canceller> make();

  // Ends every wait watching this canceller, now and later; calling again has no effect.
  void cancel() const;
  bool cancelled() const;

  // Readable once cancelled, for poll(2); -1 for a canceller that never fires.
  int fd() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What a wait ended by its canceller fails with: "operation was canceled". Compare with `is`.
const Error& canceledError();

}  // namespace platform::net
