#include "ostrel/hardware/display/ssd1306/display.h"

#include <string>
#include <utility>

#include "ostrel/hardware/display/ssd1306/init_cmd.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

constexpr int kMaxWidth = 128;
constexpr int kMaxHeight = 64;

bool validSide(int v, int max) {
  return v >= 8 && v <= max && v % 8 == 0;
}

class Chip final : public PanelChip {
 public:
  explicit Chip(const Options& options) : options_(options) {}

  std::string Type() const override { return "ssd1306"; }
  std::vector<std::uint8_t> StartUp() const override {
    const auto init = getInitCmd(options_);
    return {init.begin(), init.end()};
  }
  // The glass begins at memory column 0 whichever way the segments are mapped.
  std::array<std::uint8_t, 3> Address(int page, int column) const override {
    return pageAndColumn(page, column);
  }
  std::uint8_t Contrast() const override { return options_.Contrast.value_or(kDefaultContrast); }

 private:
  Options options_;
};

}  // namespace

platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options) {
  if (!validSide(options.W, kMaxWidth)) {
    return platform::fail("invalid width " + std::to_string(options.W));
  }
  if (!validSide(options.H, kMaxHeight)) {
    return platform::fail("invalid height " + std::to_string(options.H));
  }
  if (platform::Status none = checkNoOffset(options, "ssd1306"); !none) {
    return platform::fail(none.error());
  }
  return std::make_unique<Chip>(options);
}

platform::Result<std::unique_ptr<PagePanel>> newDisplay(std::unique_ptr<Conn> conn,
                                                        const Options& options) {
  platform::Result<std::unique_ptr<PanelChip>> chip = MakeChip(options);
  if (!chip) return platform::fail(chip.error());
  return OpenPagePanel(std::move(conn), std::move(*chip), options);
}

}  // namespace ostrel::hardware::display::ssd1306
