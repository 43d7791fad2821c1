#include "ostrel/player/registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/log/log.h"
#include "platform/text/quote.h"

namespace ostrel::player {
namespace {

// One type with a presence test, tried by `Detect` in ascending priority.
struct detector {
  std::string Name;
  Factory New;
  Detector Detect;
  int Priority = 0;
};

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, Factory, std::less<>> types;
  std::vector<detector> detectors;  // ascending Priority
};

// Created on first use, so that registrations from other files find it whatever the order of
// static initialisation; never destroyed, so that player threads outliving main may still use it.
Registry& registry() {
  static Registry* const r = new Registry();
  return *r;
}

Factory lookup(const std::string& name) {
  Registry& r = registry();
  const std::shared_lock lock(r.mutex);
  const auto it = r.types.find(name);
  return it == r.types.end() ? Factory() : it->second;
}

// Registration runs before main, where nothing can recover from a clash of names: say so on
// standard error and stop at once.
[[noreturn]] void abortDuplicate(const std::string& name) {
  std::string message = "player type ";
  platform::text::appendQuoted(message, name);
  message += " already registered\n";
  // Nothing is done if the write fails: the abort follows anyway.
  [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
  std::abort();
}

// The factory of "auto" and "": the first type found present on this machine.
platform::Result<std::shared_ptr<Player>> autoDetect(const config::Player& block) {
  const auto [name, factory] = Detect();
  if (!factory) return platform::fail(notRegistered());
  return factory(block);
}

// Lives in this file, beside the tables, so that the linker keeps it whenever the registry is
// linked at all.
[[maybe_unused]] const bool kAutoRegistered = []() noexcept {
  Register("auto", autoDetect, nullptr, 0);
  Register("", autoDetect, nullptr, 0);
  return true;
}();

}  // namespace

std::string NotFound::Error() const {
  std::string message = "player ";
  platform::text::appendQuoted(message, Type);
  message += " can not be found";
  return message;
}

void Register(const std::string& name, Factory factory, Detector detect, int priority) {
  platform::log::root().debug("register player type", {{"type", name}});
  Registry& r = registry();
  const std::unique_lock lock(r.mutex);
  if (!r.types.try_emplace(name, factory).second) abortDuplicate(name);
  if (!detect) return;
  r.detectors.push_back({name, std::move(factory), std::move(detect), priority});
  std::stable_sort(r.detectors.begin(), r.detectors.end(),
                   [](const detector& a, const detector& b) { return a.Priority < b.Priority; });
}

platform::Result<std::shared_ptr<Player>> New(const config::Player& block) {
  platform::log::Logger log = platform::log::root().with("type", block.Type);
  log.trace("create new player");

  const Factory factory = lookup(block.Type);
  if (!factory) {
    log.warning("player type not found");
    NotFound notFound{block.Type};
    std::string message = notFound.Error();
    return platform::fail(platform::Error::with(std::move(message), std::move(notFound)));
  }

  log.trace("create new player instance");
  platform::Result<std::shared_ptr<Player>> created = factory(block);
  if (!created) {
    log.warning("player instance failed", {{"error", created.error()}});
    return created;
  }
  if (block.Type.empty() || block.Type == "auto") log = log.with("type", (*created)->Type());
  log.trace("store player instance");
  return created;
}

std::pair<std::string, Factory> Detect() {
  const platform::log::Logger& log = platform::log::root();
  log.trace("auto detecting player type");
  std::vector<detector> detectors;
  {
    Registry& r = registry();
    const std::shared_lock lock(r.mutex);
    detectors = r.detectors;
  }
  for (const detector& d : detectors) {
    if (!d.Detect()) continue;
    log.debug("auto detected player type", {{"type", d.Name}});
    return {d.Name, d.New};
  }
  log.warning("auto detecting player type failed");
  return {};
}

const platform::Error& notRegistered() {
  static const platform::Error* const err =
      new platform::Error(platform::Error::sentinel("player not registered"));
  return *err;
}

}  // namespace ostrel::player
