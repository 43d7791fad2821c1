#include "ostrel/main/interrupt_waiter.h"

#include <pthread.h>

#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log/log.h"

namespace ostrel::main {
namespace {

sigset_t interruptOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

// Lets the interrupt in on this thread and raises it again, so that it does what it would have
// done had nobody waited for it: end the process (or nothing, if the parent had it ignored).
void actAsUncaught() {
  const sigset_t set = interruptOnly();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

InterruptWaiter::~InterruptWaiter() {
  stop();
}

platform::Status InterruptWaiter::start() {
  const sigset_t set = interruptOnly();
  if (const int err = pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0) {
    return platform::fail(std::string("blocking the interrupt signal: ") + std::strerror(err));
  }
  try {
    thread_ = std::thread([this] { wait(); });
  } catch (const std::system_error& e) {
    return platform::fail(std::string("starting the signal waiter: ") + e.what());
  }
  return {};
}

void InterruptWaiter::arm(platform::sync::CancellationToken token) {
  const std::lock_guard lock(mutex_);
  token_ = std::move(token);
  stage_ = Stage::armed;
}

void InterruptWaiter::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stage_ = Stage::stopping;
  }
  // An interrupt aimed at the waiter alone: it wakes, sees the stage and ends. It stays pending
  // and harmless if a user's interrupt ended the waiter first.
  pthread_kill(thread_.native_handle(), SIGINT);
  thread_.join();
}

void InterruptWaiter::wait() {
  const sigset_t set = interruptOnly();
  for (;;) {
    int received = 0;
    if (sigwait(&set, &received) != 0) continue;
    if (take()) return;
  }
}

bool InterruptWaiter::take() {
  std::unique_lock lock(mutex_);
  switch (stage_) {
    case Stage::starting:
      lock.unlock();
      actAsUncaught();
      return false;
    case Stage::armed:
      if (!interrupted_) {
        interrupted_ = true;
        platform::log::root().warning("terminating by signal", {{"signal", "interrupt"}});
        if (token_) token_->cancel();  // armed: always there
      }
      return false;
    case Stage::stopping:
      return true;
  }
  return true;
}

}  // namespace ostrel::main
