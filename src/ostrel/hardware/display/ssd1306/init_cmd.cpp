#include "ostrel/hardware/display/ssd1306/init_cmd.h"

namespace ostrel::hardware::display::ssd1306 {

std::array<std::uint8_t, kInitCmdSize> getInitCmd(const Options& options) {
  const bool turned = options.Rotate == Rotation::R180;
  // Column 127 at SEG0 and rows scanned from COM[N-1] is the panels' upright picture; the
  // other choices mirror it.
  const std::uint8_t segmentRemap = options.Mirror || turned ? 0xA0 : 0xA1;
  const std::uint8_t scanDirection = options.Flip || turned ? 0xC0 : 0xC8;
  std::uint8_t comPins = options.Sequential ? 0x02 : 0x12;
  if (options.SwapTopBottom) comPins |= 0x20;
  const auto lastRow = static_cast<std::uint8_t>(options.H - 1);
  const auto lastColumn = static_cast<std::uint8_t>(options.W - 1);
  const auto lastPage = static_cast<std::uint8_t>(options.H / 8 - 1);
  const std::uint8_t contrast = options.Contrast.value_or(kDefaultContrast);
  return {
      0xAE,                                 // display off while it is set up
      0xD3,          0x00,                  // display offset 0
      0x40,                                 // display start line 0
      segmentRemap,                         //
      scanDirection,                        //
      0xDA,          comPins,               // COM pins hardware configuration
      0x81,          contrast,              // contrast
      0xA4,                                 // display follows the display memory
      0xA6,                                 // normal display: a set bit lights a pixel
      0xD5,          0xF0,                  // clock divide ratio 1, highest oscillator frequency
      0x8D,          0x14,                  // charge pump on
      0xD9,          0xF1,                  // pre-charge: phase 1 one clock, phase 2 fifteen clocks
      0xDB,          0x40,                  // VCOMH deselect level
      0x2E,                                 // no scrolling
      0xA8,          lastRow,               // multiplex ratio H
      0x20,          0x00,                  // horizontal addressing
      0x21,          0x00,     lastColumn,  // column range 0 to W - 1
      0x22,          0x00,     lastPage,    // page range 0 to H/8 - 1
      0xAF,                                 // display on
  };
}

}  // namespace ostrel::hardware::display::ssd1306
