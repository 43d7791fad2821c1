#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "platform/text/quote.h"

namespace platform::host {
namespace {

// The buses (or ports) of one kind, found by any of their names.
template <typename Opener>
struct BusTable {
  struct Entry {
    std::vector<std::string> names;
    int number;
    Opener open;
  };
  std::vector<Entry> entries;                              // in registration order
  std::map<std::string, std::size_t, std::less<>> byName;  // name -> index in entries

  void add(const std::vector<std::string>& names, int number, Opener open) {
    const std::size_t index = entries.size();
    entries.push_back({names, number, std::move(open)});
    for (const std::string& name : names) {
      if (!name.empty()) byName.try_emplace(name, index);
    }
  }

  // The opener for `name`, or an error naming what this host has; `kind` is "I²C bus" or
  // "SPI port".
  Result<Opener> find(std::string_view name, std::string_view kind) const {
    if (name.empty()) {
      // Stable: among equal numbers the first registered wins.
      auto lowest =
          std::min_element(entries.begin(), entries.end(),
                           [](const Entry& a, const Entry& b) { return a.number < b.number; });
      if (lowest == entries.end()) return fail("no " + std::string(kind) + " found");
      return lowest->open;
    }
    if (auto it = byName.find(name); it != byName.end()) return entries[it->second].open;
    std::string known;
    for (const Entry& e : entries) {
      if (e.names.empty()) continue;
      known += known.empty() ? "" : ", ";
      known += e.names.front();
    }
    return fail("unknown " + std::string(kind) + " " + text::quote(name) + " (this host has " +
                (known.empty() ? std::string("none") : known) + ")");
  }
};

struct Registries {
  std::mutex mutex;
  std::vector<std::shared_ptr<Pin>> pins;  // keeps every registered pin alive
  std::map<std::string, Pin*, std::less<>> pinNames;
  BusTable<I2COpener> i2c;
  BusTable<SPIOpener> spi;
  std::string consumer;  // the program's name for what it holds (setConsumer)
};

Registries& registries() {
  static Registries r;
  return r;
}

}  // namespace

void setConsumer(std::string_view name) {
  Registries& r = registries();
  const std::lock_guard lock(r.mutex);
  r.consumer = name;
}

std::string consumer() {
  Registries& r = registries();
  const std::lock_guard lock(r.mutex);
  return r.consumer;
}

void registerPin(const std::shared_ptr<Pin>& pin, const std::vector<std::string>& names) {
  if (!pin) return;
  Registries& r = registries();
  std::lock_guard lock(r.mutex);
  r.pins.push_back(pin);
  for (const std::string& name : names) {
    if (!name.empty()) r.pinNames.try_emplace(name, pin.get());
  }
}

void registerI2C(const std::vector<std::string>& names, int number, I2COpener open) {
  Registries& r = registries();
  std::lock_guard lock(r.mutex);
  r.i2c.add(names, number, std::move(open));
}

void registerSPI(const std::vector<std::string>& names, int number, SPIOpener open) {
  Registries& r = registries();
  std::lock_guard lock(r.mutex);
  r.spi.add(names, number, std::move(open));
}

Pin* pinByName(std::string_view name) {
  Registries& r = registries();
  std::lock_guard lock(r.mutex);
  auto it = r.pinNames.find(name);
  return it == r.pinNames.end() ? nullptr : it->second;
}

Result<std::shared_ptr<I2CBus>> openI2C(std::string_view name) {
  Result<I2COpener> open;
  {
    Registries& r = registries();
    std::lock_guard lock(r.mutex);
    open = r.i2c.find(name, "I²C bus");
  }
  // Opened outside the lock: opening talks to the device and may take a while.
  if (!open) return std::unexpected(open.error());
  return (*open)();
}

Result<std::shared_ptr<SPIPort>> openSPI(std::string_view name) {
  Result<SPIOpener> open;
  {
    Registries& r = registries();
    std::lock_guard lock(r.mutex);
    open = r.spi.find(name, "SPI port");
  }
  if (!open) return std::unexpected(open.error());
  return (*open)();
}

void internal::clearRegistries() {
  Registries& r = registries();
  std::lock_guard lock(r.mutex);
  r.pinNames.clear();
  r.pins.clear();
  r.i2c = {};
  r.spi = {};
}

}  // namespace platform::host
