#include "ostrel/hardware/display/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "platform/log/log.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

using Drivers = std::map<std::string, Opener, std::less<>>;

// Made on first use, so that drivers registering from other files find it whatever the order
// of static initialisation; never destroyed, so that nothing at exit can outlive it.
Drivers& drivers() {
  static Drivers* const d = new Drivers();
  return *d;
}

// Registration runs before main, where nothing could handle a clash of names.
[[noreturn]] void abortDuplicate(const std::string& name) {
  const std::string message = "driver " + name + " is already registered\n";
  // Nothing is done if the write fails: the abort follows anyway.
  [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
  std::abort();
}

}  // namespace

void Register(const std::string& name, Opener opener) {
  platform::log::root().trace("register display driver", {{"type", name}});
  if (!drivers().try_emplace(name, std::move(opener)).second) abortDuplicate(name);
}

platform::Result<std::unique_ptr<Display>> Load(const config::DisplayConfig& block) {
  platform::log::root().debug("load display driver", {{"type", block.Type}});
  const Drivers& d = drivers();
  const auto it = d.find(block.Type);
  if (it == d.end()) {
    return platform::fail("display driver " + platform::text::quote(block.Type) + " is unknown");
  }
  return it->second(block);
}

}  // namespace ostrel::hardware::display
