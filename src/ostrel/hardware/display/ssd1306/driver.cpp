#include "ostrel/hardware/display/ssd1306/driver.h"

#include <utility>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/options.h"
#include "ostrel/hardware/display/registry.h"
#include "ostrel/hardware/display/ssd1306/display.h"
#include "platform/log/log.h"
#include "platform/registry/registry.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

constexpr int kDefaultWidth = 128;
constexpr int kDefaultHeight = 64;

platform::Result<std::unique_ptr<Conn>> openBus(const config::DisplayConfig& block) {
  if (block.Mode.empty() || block.Mode == "i2c") return OpenI2C(block.Bus, block.Address);
  if (block.Mode == "spi") {
    const platform::Result<platform::text::Frequency> clock = ParseSPIClock(block.Freq);
    if (!clock) return platform::fail(clock.error());
    return OpenSPI(block.Port, block.Reset, block.DC, *clock);
  }
  return platform::fail(InvalidMode(block.Mode));
}

// Nothing in the driver turns the picture by a quarter; a panel set up for it shows the
// picture as it is, and the log says so once rather than leave the setting seemingly obeyed.
void warnUnrotated(const config::DisplayConfig& block, Rotation rotate) {
  if (rotate != Rotation::R90 && rotate != Rotation::R270) return;
  constexpr std::string_view kMessage = "rotation is not supported; the panel is drawn unrotated";
  const platform::log::Logger& log = platform::log::root();
  if (block.Mode == "spi") {
    log.warning(kMessage, {{"port", block.Port}, {"rotate", String(rotate)}, {"type", block.Type}});
  } else {
    log.warning(kMessage, {{"addr", block.Address},
                           {"bus", block.Bus},
                           {"rotate", String(rotate)},
                           {"type", block.Type}});
  }
}

void registerDriver() noexcept {
  Register("ssd1306", newDriver);
}
const platform::registry::Registration kRegistered(registerDriver);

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
  warnUnrotated(block, options->Rotate);
  return std::unique_ptr<hardware::Display>(std::move(*display));
}

}  // namespace ostrel::hardware::display::ssd1306
