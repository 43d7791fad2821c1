// The display driver "ssd1309", registered with the display registry while the program
// initialises; nothing refers to it, so programs link the library whole
// (ostrel_link_registrations).
#include "ostrel/hardware/display/panel_driver.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/hardware/display/ssd1309/chip.h"
#include "platform/registry/registry.h"

namespace ostrel::hardware::display::ssd1309 {
namespace {

void registerDriver() noexcept {
  Register("ssd1309", [](const config::DisplayConfig& block) {
    return OpenPanelDriver(block, MakeChip);
  });
}
const platform::registry::Registration kRegistered(registerDriver);

}  // namespace
}  // namespace ostrel::hardware::display::ssd1309
