#include "ostrel/hardware/display/ssd1306/driver.h"

#include <utility>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/hardware/display/ssd1306/display.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

constexpr int kDefaultWidth = 128;
constexpr int kDefaultHeight = 64;

platform::Result<std::unique_ptr<Conn>> openBus(const config::DisplayConfig& block) {
  if (block.Mode.empty() || block.Mode == "i2c") return OpenI2C(block.Bus, block.Address);
  if (block.Mode == "spi") return OpenSPI(block.Port, block.Reset, block.DC);
  return platform::fail(InvalidMode(block.Mode));
}

// Beside newDriver, so that whatever links the driver also links its registration.
[[maybe_unused]] const bool kRegistered = []() noexcept {
  Register("ssd1306", newDriver);
  return true;
}();

}  // namespace

platform::Result<std::unique_ptr<hardware::Display>> newDriver(const config::DisplayConfig& block) {
  platform::Result<Options> options = ParseOptions(block, kDefaultWidth, kDefaultHeight);
  if (!options) return platform::fail(options.error());
  // Upside down is both mirrorings, whatever the block said about flipping.
  if (options->Rotate == Rotation::R180) options->Flip = options->Mirror = true;

  platform::Result<std::unique_ptr<Conn>> conn = openBus(block);
  if (!conn) return platform::fail(conn.error());
  platform::Result<std::unique_ptr<Display>> display = newDisplay(std::move(*conn), *options);
  if (!display) return platform::fail(display.error());
  return std::unique_ptr<hardware::Display>(std::move(*display));
}

}  // namespace ostrel::hardware::display::ssd1306
