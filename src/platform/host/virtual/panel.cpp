#include "platform/host/virtual/panel.h"

namespace platform::host::virt {
namespace {

// How many argument bytes follow each command byte of the SSD1306 and SSD1309. The chip knows
// the length of every command from its first byte.
int ssd130xArguments(Chip chip, std::uint8_t command) {
  switch (command) {
    case 0x20:  // memory addressing mode
    case 0x23:  // fade out and blinking
    case 0x81:  // contrast
    case 0xA8:  // multiplex ratio
    case 0xD3:  // display offset
    case 0xD5:  // clock divide ratio and oscillator frequency
    case 0xD6:  // zoom in
    case 0xD9:  // pre-charge period
    case 0xDA:  // COM pins hardware configuration
    case 0xDB:  // VCOMH deselect level
      return 1;
    case 0x8D:  // charge pump: the SSD1309 has none
      return chip == Chip::ssd1306 ? 1 : 0;
    case 0xFD:  // command lock: the SSD1309's
      return chip == Chip::ssd1309 ? 1 : 0;
    case 0x21:  // column address range
    case 0x22:  // page address range
    case 0xA3:  // vertical scroll area
      return 2;
    case 0x29:  // vertical and right horizontal scroll
    case 0x2A:  // vertical and left horizontal scroll
      return 5;
    case 0x26:  // right horizontal scroll
    case 0x27:  // left horizontal scroll
      return 6;
    default:
      return 0;
  }
}

// The same for the SH1106: every two-byte command of its datasheet's table.
int sh1106Arguments(std::uint8_t command) {
  switch (command) {
    case 0x81:  // contrast
    case 0xA8:  // multiplex ratio
    case 0xAD:  // DC-DC converter
    case 0xD3:  // display offset
    case 0xD5:  // clock divide ratio and oscillator frequency
    case 0xD9:  // discharge and pre-charge period
    case 0xDA:  // common pads hardware configuration
    case 0xDB:  // VCOM deselect level
      return 1;
    default:
      return 0;
  }
}

}  // namespace

const char* chipName(Chip chip) {
  switch (chip) {
    case Chip::ssd1309:
      return "ssd1309";
    case Chip::sh1106:
      return "sh1106";
    case Chip::ssd1306:
      break;
  }
  return "ssd1306";
}

Panel::Panel(Module module)
    : module_(module), columns_(module.chip == Chip::sh1106 ? kSH1106Columns : kColumns) {}

void Panel::write(std::uint8_t byte, bool data) {
  if (data) {
    storeData(byte);
  } else {
    receiveCommandByte(byte);
  }
}

void Panel::write(std::span<const std::uint8_t> bytes, bool data) {
  for (std::uint8_t b : bytes) write(b, data);
}

void Panel::writeI2C(std::span<const std::uint8_t> message) {
  while (!message.empty()) {
    const std::uint8_t control = message.front();
    message = message.subspan(1);
    const bool data = (control & 0x40) != 0;
    if ((control & 0x80) == 0) {
      write(message, data);
      return;
    }
    if (message.empty()) return;
    write(message.front(), data);
    message = message.subspan(1);
  }
}

void Panel::reset() {
  regs_ = Registers{};
  page_ = 0;
  column_ = 0;
  pageModeColumn_ = 0;
  modifyColumn_ = 0;
  pendingLength_ = 0;
  pendingNeeded_ = 0;
}

int Panel::argumentCount(std::uint8_t command) const {
  return module_.chip == Chip::sh1106 ? sh1106Arguments(command)
                                      : ssd130xArguments(module_.chip, command);
}

void Panel::receiveCommandByte(std::uint8_t byte) {
  // Locked, the SSD1309 hears nothing but the command that unlocks it.
  if (regs_.locked && pendingLength_ == 0 && byte != 0xFD) return;
  if (pendingLength_ == 0) pendingNeeded_ = 1 + argumentCount(byte);
  pending_[static_cast<std::size_t>(pendingLength_++)] = byte;
  if (pendingLength_ < pendingNeeded_) return;
  execute();
  pendingLength_ = 0;
}

void Panel::execute() {
  const std::uint8_t c = pending_[0];
  const std::uint8_t a = pending_[1];
  const std::uint8_t b = pending_[2];
  const bool sh1106 = module_.chip == Chip::sh1106;
  if (c <= 0x0F) {  // lower column start address: honoured in every addressing mode
    pageModeColumn_ = (pageModeColumn_ & 0xF0) | (c & 0x0F);
    column_ = pageModeColumn_;
    return;
  }
  if (c <= 0x1F) {
    // Higher column start address. The SSD130x columns end at 127, so three bits count; the
    // SH1106's end at 131, and it takes four.
    pageModeColumn_ = ((c & (sh1106 ? 0x0F : 0x07)) << 4) | (pageModeColumn_ & 0x0F);
    column_ = pageModeColumn_;
    return;
  }
  if (c >= 0x40 && c <= 0x7F) {
    regs_.startLine = c & 0x3F;
    return;
  }
  if (c >= 0xB0 && c <= 0xB7) {  // page start address: honoured in every addressing mode
    page_ = c & 0x07;
    return;
  }
  switch (c) {
    case 0x81:
      regs_.contrast = a;
      return;
    case 0xA0:
    case 0xA1:
      regs_.segmentRemap = (c & 0x01) != 0;
      return;
    case 0xA4:
    case 0xA5:
      regs_.entireDisplayOn = (c & 0x01) != 0;
      return;
    case 0xA6:
    case 0xA7:
      regs_.inverse = (c & 0x01) != 0;
      return;
    case 0xAE:
    case 0xAF:
      regs_.displayOn = (c & 0x01) != 0;
      return;
    case 0xD3:
      regs_.displayOffset = a & 0x3F;
      return;
    default:
      break;
  }
  // Scrolling, timing, fade, zoom, NOP (E3) and unknown bytes change nothing that this model
  // shows; their arguments have been taken off the stream all the same.
  if (sh1106) {
    executeSH1106(c, a);
  } else {
    executeSSD130x(c, a, b);
  }
}

void Panel::executeSSD130x(std::uint8_t c, std::uint8_t a, std::uint8_t b) {
  switch (c) {
    case 0x20:
      // 11b is no mode; the chip keeps the one it has.
      if ((a & 0x03) != 0x03) regs_.mode = static_cast<AddressingMode>(a & 0x03);
      return;
    case 0x21:
      regs_.columnStart = a & 0x7F;
      regs_.columnEnd = b & 0x7F;
      column_ = regs_.columnStart;
      return;
    case 0x22:
      regs_.pageStart = a & 0x07;
      regs_.pageEnd = b & 0x07;
      page_ = regs_.pageStart;
      return;
    case 0x8D:
      if (module_.chip == Chip::ssd1306) regs_.chargePump = (a & 0x04) != 0;
      return;
    case 0xFD:
      if (module_.chip == Chip::ssd1309) regs_.locked = (a & 0x04) != 0;
      return;
    case 0xA8:
      // Ratios below 16 are invalid entries, which the chip ignores.
      if ((a & 0x3F) >= 15) regs_.multiplex = (a & 0x3F) + 1;
      return;
    case 0xC0:
    case 0xC8:
      regs_.comRemap = (c & 0x08) != 0;
      return;
    case 0xDA:
      regs_.comAlternative = (a & 0x10) != 0;
      regs_.comLeftRightRemap = (a & 0x20) != 0;
      return;
    default:
      return;
  }
}

void Panel::executeSH1106(std::uint8_t c, std::uint8_t a) {
  if (c >= 0xC0 && c <= 0xCF) {  // common output scan direction: bit 3, the rest unused
    regs_.comRemap = (c & 0x08) != 0;
    return;
  }
  switch (c) {
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:  // pump voltage: nothing the model shows
      return;
    case 0xA8:  // every ratio from 1 to 64 is valid
      regs_.multiplex = (a & 0x3F) + 1;
      return;
    case 0xAD:
      regs_.dcdc = (a & 0x01) != 0;
      return;
    case 0xDA:  // the SH1106 has no left/right swap of its pads
      regs_.comAlternative = (a & 0x10) != 0;
      return;
    case 0xE0:
      modifyColumn_ = column_;
      return;
    case 0xEE:
      column_ = modifyColumn_;
      return;
    default:
      return;
  }
}

void Panel::storeData(std::uint8_t byte) {
  if (regs_.locked) return;
  if (column_ < columns_) memory_[index(page_, column_)] = byte;
  advancePointer();
}

// The pointer compares itself with the end of its range and otherwise counts on, so a pointer
// placed outside the range (by B0–B7 or the column nibbles) counts up to the end of memory,
// wraps to 0 and meets the end of the range from there.
void Panel::advancePointer() {
  if (module_.chip == Chip::sh1106) {
    // Page addressing only, on a counter of eight bits: past column 131 the data lands nowhere
    // until the counter comes round, and the page never changes by itself.
    column_ = (column_ + 1) & 0xFF;
    return;
  }
  switch (regs_.mode) {
    case AddressingMode::horizontal:
      if (column_ == regs_.columnEnd) {
        column_ = regs_.columnStart;
        page_ = page_ == regs_.pageEnd ? regs_.pageStart : (page_ + 1) % kPages;
      } else {
        column_ = (column_ + 1) % kColumns;
      }
      break;
    case AddressingMode::vertical:
      if (page_ == regs_.pageEnd) {
        page_ = regs_.pageStart;
        column_ = column_ == regs_.columnEnd ? regs_.columnStart : (column_ + 1) % kColumns;
      } else {
        page_ = (page_ + 1) % kPages;
      }
      break;
    case AddressingMode::page:
      // The end of a page returns to the page's column start address; the page stays.
      column_ = column_ == kColumns - 1 ? pageModeColumn_ : column_ + 1;
      break;
  }
}

}  // namespace platform::host::virt
