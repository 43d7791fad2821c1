#include "ostrel/hardware/display/ssd1309/driver.h"

#include "ostrel/hardware/display/panel_driver.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/hardware/display/ssd1309/chip.h"
#include "platform/registry/registry.h"

namespace ostrel::hardware::display::ssd1309 {
namespace {

void registerDriver() noexcept {
  Register("ssd1309", newDriver);
}
const platform::registry::Registration kRegistered(registerDriver);

}  // namespace

platform::Result<std::unique_ptr<hardware::Display>> newDriver(const config::DisplayConfig& block) {
  return OpenPanelDriver(block, MakeChip);
}

}  // namespace ostrel::hardware::display::ssd1309
