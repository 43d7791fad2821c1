// A registry of types: names, matched exactly and letter case included, to the constructors
// that build them. Filled while the program initialises, before main, by registrations in other
// files, and only read afterwards. The player, display and audio registries are each one.
//
//   Registry<Opener>& drivers() {
//     // Made on first use, whatever the order of static initialisation; never destroyed, so
//     // that nothing running at exit can outlive it.
//     static auto* const r = new Registry<Opener>(
//         [](std::string_view name) { return "driver " + std::string(name) + " is taken"; });
//     return *r;
//   }
//   void registerDrivers() noexcept { drivers().add("ssd1306", openSSD1306); }
//   const Registration kRegistered(registerDrivers);   // runs before main
//   const Opener open = drivers().find(type);           // empty when nobody registered `type`
//
// Thread-safe: lookups share a lock that registration takes alone.
#pragma once

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform::registry {

// Writes `line` and a newline on standard error and aborts the process: a name registered twice
// is a programming error found before main, where nothing could handle it.
[[noreturn]] void stopOnDuplicate(const std::string& line);

// Runs a registration function while the program initialises, the one way registrations are
// made. A throw inside (only an exhausted memory) ends the program, as nothing before main
// could handle it.
class Registration {
 public:
  explicit Registration(void (*registerAll)() noexcept) noexcept { registerAll(); }
};

template <typename Constructor>
class Registry {
 public:
  // The registry's own words for a name registered twice.
  using DuplicateMessage = std::string (*)(std::string_view name);

  explicit Registry(DuplicateMessage duplicate) : duplicate_(duplicate) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds `name`; a name already taken stops the program with the registry's message.
  void add(const std::string& name, Constructor constructor) {
    const std::unique_lock lock(mutex_);
    if (!entries_.try_emplace(name, std::move(constructor)).second) {
      stopOnDuplicate(duplicate_(name));
    }
  }

  // The constructor registered under `name`, or an empty one.
  Constructor find(std::string_view name) const {
    const std::shared_lock lock(mutex_);
    const auto it = entries_.find(name);
    return it == entries_.end() ? Constructor() : it->second;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, Constructor, std::less<>> entries_;
  DuplicateMessage duplicate_;
};

}  // namespace platform::registry
