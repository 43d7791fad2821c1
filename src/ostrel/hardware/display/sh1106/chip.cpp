#include "ostrel/hardware/display/sh1106/chip.h"

#include <string>

namespace ostrel::hardware::display::sh1106 {
namespace {

class Chip final : public PanelChip {
 public:
  explicit Chip(const Options& options)
      : options_(options),
        mirrored_(options.Mirror || options.Rotate == Rotation::R180),
        flipped_(options.Flip || options.Rotate == Rotation::R180),
        // Mirrored, the picture's column 0 lies at the far end of the columns the glass covers.
        first_(mirrored_ ? kMemoryColumns - options.W - options.Offset.value_or(kDefaultOffset)
                         : options.Offset.value_or(kDefaultOffset)) {}

  std::string Type() const override { return "sh1106"; }

  // Commands as numbered in the SH1106 datasheet's command descriptions; timing values are
  // the chip's power-on ones, so that a panel set up by another program is put back.
  std::vector<std::uint8_t> StartUp() const override {
    // Column 131 at SEG0 and rows scanned from COM[N-1] is the upright picture.
    const std::uint8_t segmentRemap = mirrored_ ? 0xA0 : 0xA1;
    const std::uint8_t scanDirection = flipped_ ? 0xC0 : 0xC8;
    const std::uint8_t pads = options_.Sequential ? 0x02 : 0x12;
    const std::uint8_t contrast = Contrast();
    const auto lastRow = static_cast<std::uint8_t>(options_.H - 1);
    return {
        0xAE,                     // 11: display off while it is set up
        0xD3,          0x00,      // 14: display offset 0
        0x40,                     // 4: display start line 0
        segmentRemap,             // 6: segment re-map
        scanDirection,            // 13: common output scan direction
        0xDA,          pads,      // 17: common pads hardware configuration
        0x81,          contrast,  // 5: contrast
        0xA4,                     // 7: display follows the memory
        0xA6,                     // 8: normal display, a set bit lit
        0xD5,          0x50,      // 15: clock divide ratio 1, oscillator as at power-on
        0xAD,          0x8B,      // 10: DC-DC converter on
        0x32,                     // 3: pump voltage 8.0 V
        0xD9,          0x22,      // 16: discharge and pre-charge, two clocks each
        0xDB,          0x35,      // 18: VCOM deselect level
        0xA8,          lastRow,   // 9: multiplex ratio H
        0xAF,                     // 11: display on
    };
  }

  std::uint8_t Contrast() const override {
    return options_.Contrast.value_or(0x80);  // 128 at power-on
  }

  // Page addressing (datasheet commands 1, 2 and 12), the glass's first column added.
  std::array<std::uint8_t, 3> Address(int page, int column) const override {
    return pageAndColumn(page, first_ + column);
  }

 private:
  Options options_;
  bool mirrored_;  // column 0 at SEG0; upright is column 131 at SEG0
  bool flipped_;   // scan from COM0 up; upright is from COM[N-1] down
  int first_;      // the memory column of the picture's column 0
};

}  // namespace

platform::Result<std::unique_ptr<PanelChip>> MakeChip(const Options& options) {
  if (platform::Status ok = checkSide("width", options.W, 8, 128); !ok) {
    return platform::fail(ok.error());
  }
  if (platform::Status ok = checkSide("height", options.H, 8, 64); !ok) {
    return platform::fail(ok.error());
  }
  const int offset = options.Offset.value_or(kDefaultOffset);
  const int last = kMemoryColumns - options.W;
  if (offset < 0 || offset > last) {
    return platform::fail("invalid offset " + std::to_string(offset) + ": expected 0 to " +
                          std::to_string(last) + " for a width of " + std::to_string(options.W));
  }
  return std::make_unique<Chip>(options);
}

}  // namespace ostrel::hardware::display::sh1106
