// Registers the Linux host drivers at program initialisation. Nothing refers to this file,
// so a program links platform_host_linux whole to keep it.
#include "platform/host/driver.h"
#include "platform/host/linux/drivers.h"
#include "platform/registry/registry.h"

namespace platform::host::linux_ {
namespace {

void registerDrivers() noexcept {
  for (Driver& d : drivers(kernel())) registerDriver(std::move(d));
}

const registry::Registration kRegistered(registerDrivers);

}  // namespace
}  // namespace platform::host::linux_
