#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "platform/text/quote.h"

namespace platform::host {
namespace {

struct DriverList {
  std::mutex mutex;
  std::vector<Driver> drivers;
  std::optional<Result<InitReport>> result;  // set by the first Init
};

// Built on first use, because drivers register from static initialisers in other files.
DriverList& driverList() {
  static DriverList list;
  return list;
}

Result<InitReport> runDrivers(std::vector<Driver> drivers) {
  std::stable_sort(drivers.begin(), drivers.end(), [](const Driver& a, const Driver& b) {
    return std::pair(a.order, std::string_view(a.name)) <
           std::pair(b.order, std::string_view(b.name));
  });
  std::set<std::string_view> seen;
  for (const Driver& d : drivers) {
    if (!seen.insert(d.name).second) {
      return fail("host driver " + text::quote(d.name) + " is registered twice");
    }
  }
  InitReport report;
  for (const Driver& d : drivers) {
    DriverOutcome outcome = d.init ? d.init() : DriverOutcome::Loaded();
    switch (outcome.kind) {
      case DriverOutcome::Kind::loaded:
        report.loaded.push_back(d.name);
        break;
      case DriverOutcome::Kind::skipped:
        report.skipped.push_back({d.name, std::move(outcome.reason)});
        break;
      case DriverOutcome::Kind::failed:
        report.failed.push_back({d.name, std::move(outcome.reason)});
        break;
    }
  }
  return report;
}

}  // namespace

std::string DriverFailure::text() const {
  return driver + ": " + (error ? error->message() : std::string("<nil>"));
}

void registerDriver(Driver driver) {
  DriverList& list = driverList();
  std::lock_guard lock(list.mutex);
  list.drivers.push_back(std::move(driver));
}

Result<InitReport> Init() {
  DriverList& list = driverList();
  // Held while the drivers run, so that a second caller waits for the first result.
  std::lock_guard lock(list.mutex);
  if (!list.result) list.result = runDrivers(list.drivers);
  return *list.result;
}

void internal::clearDrivers() {
  DriverList& list = driverList();
  std::lock_guard lock(list.mutex);
  list.drivers.clear();
  list.result.reset();
}

void resetForTest() {
  internal::clearDrivers();
  internal::clearRegistries();
}

}  // namespace platform::host
