#include "ostrel/player/mpd/player.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

#include "ostrel/player/mpd/conn_password.h"
#include "ostrel/player/mpd/lookup_hint.h"
#include "ostrel/util/net.h"
#include "platform/net/address.h"

namespace ostrel::player::mpd {
namespace {

constexpr std::string_view kDefaultAddr = "localhost:6600";

// Room of the queues a new player starts with; each connection remakes them (cycle.cpp).
constexpr std::size_t kCommandRoom = 16;
constexpr std::size_t kErrorRoom = 1;
constexpr std::size_t kQuitRoom = 2;

// Kept for the life of the process, as player threads may still report it while it ends.
const platform::Error& notConnected() {
  static const platform::Error* const error = new platform::Error("mpd: not connected");
  return *error;
}

// "12.500" for 12.5 s: MPD reads positions in seconds with a fraction.
std::string secondsText(Duration position) {
  const std::int64_t ns = position.count();
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ns / 1'000'000'000,
                ns % 1'000'000'000 / 1'000'000);
  return text;
}

}  // namespace

platform::Status Player::Check(std::string_view host, std::string_view password) {
  if (auto checked = platform::net::checkTcpAddress(util::MakeAddr(host, kDefaultAddr)); !checked) {
    return platform::fail(withLookupHint(checked.error()));
  }
  return validatePassword(password);
}

platform::Result<std::unique_ptr<Player>> Player::New(std::string_view host,
                                                      std::string_view password) {
  std::string addr = util::MakeAddr(host, kDefaultAddr);
  // Only a test that the address resolves: every connection dials the text again, so that a
  // server that moves to another address is found.
  if (auto resolved = platform::net::resolveTcp(addr); !resolved) {
    return platform::fail(withLookupHint(resolved.error()));
  }
  if (platform::Status valid = validatePassword(password); !valid) {
    return platform::fail(valid.error());
  }
  platform::Result<platform::net::Canceller> hangUp = platform::net::Canceller::make();
  if (!hangUp) return platform::fail(hangUp.error());
  return std::unique_ptr<Player>(
      new Player(std::move(addr), std::string(password), std::move(*hangUp)));
}

Player::Player(std::string addr, std::string password, platform::net::Canceller hangUp)
    : addr_(std::move(addr)),
      password_(std::move(password)),
      hangUp_(std::move(hangUp)),
      queues_{platform::sync::Chan<Command>(kCommandRoom),
              platform::sync::Chan<platform::Error>(kErrorRoom),
              platform::sync::Chan<Stop>(kQuitRoom)} {}

Player::~Player() {
  // The token first: a connection that opens after this point is closed by the thread itself
  // (open() checks the token), and one that opened before it fails its next wait at once.
  stopping_.cancel();
  hangUp_.cancel();
  {
    const std::lock_guard lock(mutex_);
    for (const std::unique_ptr<Follower>& follower : followers_) follower->events.close();
  }
  // Events() adds followers only on the owner's thread, which is this one.
  for (const std::unique_ptr<Follower>& follower : followers_) {
    if (follower->thread.joinable()) follower->thread.join();
  }
}

platform::Result<platform::sync::Chan<EventPtr>> Player::Events() {
  auto follower = std::make_unique<Follower>();
  Follower& started = *follower;
  const platform::sync::Chan<EventPtr> events = follower->events;
  {
    const std::lock_guard lock(mutex_);
    followers_.push_back(std::move(follower));
  }
  try {
    started.thread = std::thread([this, &started] { run(started); });
  } catch (const std::system_error& e) {
    return platform::fail(std::string("mpd: starting the connection thread failed: ") + e.what());
  }
  return events;
}

platform::Status Player::Halt() {
  const Queues current = queues();
  // Two signals, so that a main loop that is just being started still finds one.
  current.quit.tryPut(Stop{});
  current.quit.tryPut(Stop{});
  if (std::optional<platform::Error> pending = current.errors.tryTake()) {
    return platform::fail(std::move(*pending));
  }
  return {};
}

platform::Status Player::Next() {
  return submit("next");
}
platform::Status Player::Pause() {
  return submit("pause 1");
}
platform::Status Player::Play() {
  return submit("play");
}
platform::Status Player::Previous() {
  return submit("previous");
}

platform::Status Player::Seek(Duration position) {
  // A signed position would read as a jump relative to the current one.
  if (position < Duration(0)) return platform::fail("mpd: seek position is negative");
  return submit("seekcur " + secondsText(position));
}

std::shared_ptr<const player::Status> Player::Status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

platform::Status Player::submit(std::string command) {
  platform::sync::Chan<Command> commands(0);
  {
    const std::lock_guard lock(mutex_);
    // The queue a new player starts with is never served: a command put there would wait for
    // ever.
    if (!connected_) return platform::fail(notConnected());
    commands = queues_.commands;
  }
  Command queued{std::move(command)};
  const platform::sync::Chan<platform::Status> answer = queued.Err;
  // False once the connection ended and its queue was closed.
  if (!commands.put(std::move(queued))) return platform::fail(notConnected());
  // The main loop answers every command it took, unless the player is being destroyed.
  std::optional<platform::Status> result = answer.take();
  if (!result) return platform::fail(notConnected());
  return *result;
}

Player::Queues Player::queues() const {
  const std::lock_guard lock(mutex_);
  return queues_;
}

void Player::remakeQueues() {
  const std::lock_guard lock(mutex_);
  // No room for commands: a submitter waits until the main loop of this connection takes one.
  queues_ =
      Queues{platform::sync::Chan<Command>(0), platform::sync::Chan<platform::Error>(kErrorRoom),
             platform::sync::Chan<Stop>(kQuitRoom)};
  connected_ = true;
}

void Player::closeQueues() {
  const std::lock_guard lock(mutex_);
  queues_.commands.close();
  queues_.errors.close();
  connected_ = false;
  status_.reset();
  // Asked of a connection that is gone: a new one starts with what the server says.
  asked_ = {};
}

}  // namespace ostrel::player::mpd
