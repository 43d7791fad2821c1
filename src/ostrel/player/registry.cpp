#include "ostrel/player/registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/log/log.h"
#include "platform/registry/registry.h"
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

// What a type is registered with.
struct Type {
  Factory New;
  Checker Check;  // may be empty
};

platform::registry::Registry<Type>& types() {
  static auto* const r = new platform::registry::Registry<Type>([](std::string_view name) {
    return "player type " + platform::text::quote(name) + " already registered";
  });
  return *r;
}

// The types with a presence test, in ascending Priority. Made and kept like the types.
struct Detectors {
  std::shared_mutex mutex;
  std::vector<detector> list;
};
Detectors& detectors() {
  static auto* const d = new Detectors();
  return *d;
}

// The factory of "auto" and "": the first type found present on this machine.
platform::Result<std::shared_ptr<Player>> autoDetect(const config::Player& block) {
  const auto [name, factory] = Detect();
  if (!factory) return platform::fail(notRegistered());
  return factory(block);
}

// The check of "auto" and "": that of the first type found present on this machine.
platform::Status checkDetected(const config::Player& block) {
  const std::string name = Detect().first;
  if (name.empty()) return platform::fail(notRegistered());
  const Checker check = types().find(name).Check;
  return check ? check(block) : platform::Status();
}

void registerAutoDetection() noexcept {
  Register("auto", autoDetect, checkDetected, nullptr, 0);
  Register("", autoDetect, checkDetected, nullptr, 0);
}

// The type of the block, or New's error for a name nobody registered.
platform::Result<Type> typeOf(const config::Player& block, const platform::log::Logger& log) {
  Type type = types().find(block.Type);
  if (!type.New) {
    log.warning("player type not found");
    NotFound notFound{block.Type};
    std::string message = notFound.Error();
    return platform::fail(platform::Error::with(std::move(message), std::move(notFound)));
  }
  return type;
}

// Lives in this file, beside the tables, so that the linker keeps it whenever the registry is
// linked at all.
const platform::registry::Registration kAutoRegistered(registerAutoDetection);

}  // namespace

std::string NotFound::Error() const {
  std::string message = "player ";
  platform::text::appendQuoted(message, Type);
  message += " can not be found";
  return message;
}

void Register(const std::string& name, Factory factory, Detector detect, int priority) {
  Register(name, std::move(factory), nullptr, std::move(detect), priority);
}

void Register(const std::string& name, Factory factory, Checker check, Detector detect,
              int priority) {
  platform::log::root().debug("register player type", {{"type", name}});
  types().add(name, {factory, std::move(check)});
  if (!detect) return;
  Detectors& d = detectors();
  const std::unique_lock lock(d.mutex);
  d.list.push_back({name, std::move(factory), std::move(detect), priority});
  std::stable_sort(d.list.begin(), d.list.end(),
                   [](const detector& a, const detector& b) { return a.Priority < b.Priority; });
}

platform::Result<std::shared_ptr<Player>> New(const config::Player& block) {
  platform::log::Logger log = platform::log::root().with("type", block.Type);
  log.trace("create new player");

  const platform::Result<Type> type = typeOf(block, log);
  if (!type) return platform::fail(type.error());

  log.trace("create new player instance");
  platform::Result<std::shared_ptr<Player>> created = type->New(block);
  if (!created) {
    log.warning("player instance failed", {{"error", created.error()}});
    return created;
  }
  if (block.Type.empty() || block.Type == "auto") log = log.with("type", (*created)->Type());
  log.trace("store player instance");
  return created;
}

platform::Status Check(const config::Player& block) {
  const platform::Result<Type> type = typeOf(block, platform::log::root().with("type", block.Type));
  if (!type) return platform::fail(type.error());
  return type->Check ? type->Check(block) : platform::Status();
}

std::pair<std::string, Factory> Detect() {
  const platform::log::Logger& log = platform::log::root();
  log.trace("auto detecting player type");
  std::vector<detector> candidates;
  {
    Detectors& all = detectors();
    const std::shared_lock lock(all.mutex);
    candidates = all.list;
  }
  for (const detector& d : candidates) {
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
