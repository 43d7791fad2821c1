#include "platform/host/virtual/quiet_thread.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <system_error>
#include <utility>

namespace platform::host::virt {

Result<std::thread> startQuietThread(std::function<void()> body) {
  // A new thread starts with the mask of the one that makes it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  Result<std::thread> started = fail("starting its thread");
  try {
    started = std::thread(std::move(body));
  } catch (const std::system_error& e) {
    started = fail(std::string("starting its thread: ") + e.what());
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace platform::host::virt
