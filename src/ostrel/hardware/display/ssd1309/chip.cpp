#include "ostrel/hardware/display/ssd1309/chip.h"

#include <string>

namespace ostrel::hardware::display::ssd1309 {
namespace {

class Chip final : public PanelChip {
 public:
  explicit Chip(const Options& options) : options_(options) {}

  std::string Type() const override { return "ssd1309"; }

  // Commands as the SSD1309 datasheet's command table (section 9) names them; timing values
  // are the chip's reset ones, so that a panel set up by another program is put back.
  std::vector<std::uint8_t> StartUp() const override {
    const bool turned = options_.Rotate == Rotation::R180;
    // Column 127 at SEG0 and rows scanned from COM[N-1] is the upright picture.
    const std::uint8_t segmentRemap = options_.Mirror || turned ? 0xA0 : 0xA1;
    const std::uint8_t scanDirection = options_.Flip || turned ? 0xC0 : 0xC8;
    std::uint8_t comPins = options_.Sequential ? 0x02 : 0x12;
    if (options_.SwapTopBottom) comPins |= 0x20;
    const std::uint8_t contrast = Contrast();
    const auto lastRow = static_cast<std::uint8_t>(options_.H - 1);
    // A chip left locked by another program ignores every command but the first here; the
    // runs are placed with B0–B7 and the column nibbles, which the datasheet defines for page
    // addressing.
    return {
        0xFD,          0x12,      // command lock off
        0xAE,                     // display off while it is set up
        0xD3,          0x00,      // display offset 0
        0x40,                     // display start line 0
        segmentRemap,             // segment re-map
        scanDirection,            // COM output scan direction
        0xDA,          comPins,   // COM pins hardware configuration
        0x81,          contrast,  // contrast
        0xA4,                     // display follows the memory
        0xA6,                     // normal display, a set bit lit
        0xD5,          0x70,      // clock divide ratio 1, oscillator 7 (reset)
        0xD9,          0x22,      // pre-charge two clocks a phase (reset)
        0xDB,          0x34,      // VCOMH deselect about 0.78 × VCC (reset)
        0x2E,                     // no scrolling
        0xA8,          lastRow,   // multiplex ratio H
        0x20,          0x02,      // page addressing
        0xAF,                     // display on
    };
  }

  std::array<std::uint8_t, 3> Address(int page, int column) const override {
    return pageAndColumn(page, column);
  }

  std::uint8_t Contrast() const override {
    return options_.Contrast.value_or(0x7F);  // 127 at reset
  }

 private:
  Options options_;
};

}  // namespace

platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options) {
  if (platform::Status ok = checkSide("width", options.W, 8, 128); !ok) {
    return platform::fail(ok.error());
  }
  if (platform::Status ok = checkSide("height", options.H, 16, 64); !ok) {
    return platform::fail(ok.error());
  }
  if (platform::Status none = checkNoOffset(options, "ssd1309"); !none) {
    return platform::fail(none.error());
  }
  return std::make_unique<Chip>(options);
}

}  // namespace ostrel::hardware::display::ssd1309
