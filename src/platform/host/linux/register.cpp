// Registers the Linux host drivers at program initialisation. Nothing refers to this file,
// so a program links platform_host_linux whole (platform_host_linux_whole) to keep it.
#include "platform/host/driver.h"
#include "platform/host/linux/drivers.h"

namespace platform::host::linux_ {
namespace {

struct Registrar {
  Registrar() noexcept {
    for (Driver& d : drivers(kernel())) registerDriver(std::move(d));
  }
};

const Registrar registrar;

}  // namespace
}  // namespace platform::host::linux_
