#include "platform/net/canceller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/io/unique_fd.h"
#include "platform/net/errors.h"
#include "platform/text/errno_text.h"

namespace platform::net {

struct Canceller::State {
  io::UniqueFd event;
  std::atomic<bool> cancelled{false};
};

Result<Canceller> Canceller::make() {
  io::UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event.valid()) return fail(Error("eventfd: " + text::errnoText(errno)));
  Canceller canceller;
  canceller.state_ = std::make_shared<State>();
  canceller.state_->event = std::move(event);
  return canceller;
}

void Canceller::cancel() const {
  if (!state_ || state_->cancelled.exchange(true)) return;
  // Never read back: the descriptor stays readable, so every later poll sees it at once.
  const std::uint64_t one = 1;
  while (::write(state_->event.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Canceller::cancelled() const {
  return state_ && state_->cancelled.load();
}

int Canceller::fd() const {
  return state_ ? state_->event.get() : -1;
}

// Never destroyed: threads still waiting when the process ends may return it.
const Error& canceledError() {
  static const Error* const err = new Error("operation was canceled");
  return *err;
}

}  // namespace platform::net
