#include "ostrel/hardware/display/panel_driver.h"

#include <string_view>
#include <utility>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/display/page_panel.h"
#include "ostrel/hardware/display/rotation.h"
#include "platform/log/log.h"

namespace ostrel::hardware::display {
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

}  // namespace

platform::Result<std::unique_ptr<hardware::Display>> OpenPanelDriver(
    const config::DisplayConfig& block, const ChipMaker& makeChip) {
  platform::Result<Options> options = ParseOptions(block, kDefaultWidth, kDefaultHeight);
  if (!options) return platform::fail(options.error());
  // Upside down is both mirrorings, whatever the block said about flipping.
  if (options->Rotate == Rotation::R180) options->Flip = options->Mirror = true;

  platform::Result<std::unique_ptr<Conn>> conn = openBus(block);
  if (!conn) return platform::fail(conn.error());
  platform::Result<std::unique_ptr<PanelChip>> chip = makeChip(*options);
  if (!chip) return platform::fail(chip.error());
  platform::Result<std::unique_ptr<PagePanel>> panel =
      OpenPagePanel(std::move(*conn), std::move(*chip), *options);
  if (!panel) return platform::fail(panel.error());
  warnUnrotated(block, options->Rotate);
  return std::unique_ptr<hardware::Display>(std::move(*panel));
}

}  // namespace ostrel::hardware::display
