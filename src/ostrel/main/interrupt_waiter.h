// Turns the interrupt signal (SIGINT) into a cancellation for the running program, on a thread
// of its own that waits for the signal. Only the interrupt is handled; every other signal keeps
// its usual effect. Used by the main thread only.
//
//   InterruptWaiter interrupts;
//   interrupts.start();     // before any other thread exists; an interrupt still ends us
//   interrupts.arm(token);  // from now on: log, cancel the token, drop the later ones
//   controller.Run(token);
//   interrupts.stop();      // before main returns
#pragma once

#include <mutex>
#include <optional>
#include <thread>

#include "platform/error/error.h"
#include "platform/sync/cancellation_token.h"

namespace ostrel::main {

class InterruptWaiter {
 public:
  InterruptWaiter() = default;
  InterruptWaiter(const InterruptWaiter&) = delete;
  InterruptWaiter& operator=(const InterruptWaiter&) = delete;
  // Stops the waiter if that was not done yet.
  ~InterruptWaiter();

  // Blocks the interrupt in the calling thread, and so in every thread created from it from now
  // on, and starts the waiting thread. Until `arm`, an interrupt ends the process just as it
  // would if nobody waited for it. The error says why the thread could not start.
  platform::Status start();

  // The first interrupt from now on logs "terminating by signal" at warning and cancels
  // `token`; later ones are accepted and dropped.
  void arm(platform::sync::CancellationToken token);

  // Ends and joins the waiting thread. Interrupts that come later stay blocked until the
  // process ends.
  void stop();

 private:
  enum class Stage { starting, armed, stopping };

  void wait();
  // Whether the waiting thread has to end.
  bool take();

  std::mutex mutex_;
  Stage stage_ = Stage::starting;                           // guarded by mutex_
  std::optional<platform::sync::CancellationToken> token_;  // guarded by mutex_
  bool interrupted_ = false;                                // guarded by mutex_
  std::thread thread_;
};

}  // namespace ostrel::main
