#include "platform/host/virtual/panel.h"

namespace platform::host::virt {
namespace {

// How many argument bytes follow each command byte. The chip knows the length of every
// command from its first byte; a byte it does not know is taken alone and ignored.
int argumentCount(std::uint8_t command) {
  switch (command) {
    case 0x20:  // memory addressing mode
    case 0x23:  // fade out and blinking
    case 0x81:  // contrast
    case 0x8D:  // charge pump
    case 0xA8:  // multiplex ratio
    case 0xD3:  // display offset
    case 0xD5:  // clock divide ratio and oscillator frequency
    case 0xD6:  // zoom in
    case 0xD9:  // pre-charge period
    case 0xDA:  // COM pins hardware configuration
    case 0xDB:  // VCOMH deselect level
      return 1;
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

}  // namespace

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
  pendingLength_ = 0;
  pendingNeeded_ = 0;
}

void Panel::receiveCommandByte(std::uint8_t byte) {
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
  if (c <= 0x0F) {  // lower column start address: honoured in every addressing mode
    pageModeColumn_ = (pageModeColumn_ & 0x70) | (c & 0x0F);
    column_ = pageModeColumn_;
    return;
  }
  if (c <= 0x1F) {  // higher column start address; the columns end at 127, so three bits count
    pageModeColumn_ = ((c & 0x07) << 4) | (pageModeColumn_ & 0x0F);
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
    case 0x20:
      // 11b is no mode; the chip keeps the one it has.
      if ((a & 0x03) != 0x03) regs_.mode = static_cast<AddressingMode>(a & 0x03);
      break;
    case 0x21:
      regs_.columnStart = a & 0x7F;
      regs_.columnEnd = b & 0x7F;
      column_ = regs_.columnStart;
      break;
    case 0x22:
      regs_.pageStart = a & 0x07;
      regs_.pageEnd = b & 0x07;
      page_ = regs_.pageStart;
      break;
    case 0x81:
      regs_.contrast = a;
      break;
    case 0x8D:
      regs_.chargePump = (a & 0x04) != 0;
      break;
    case 0xA0:
    case 0xA1:
      regs_.segmentRemap = (c & 0x01) != 0;
      break;
    case 0xA4:
    case 0xA5:
      regs_.entireDisplayOn = (c & 0x01) != 0;
      break;
    case 0xA6:
    case 0xA7:
      regs_.inverse = (c & 0x01) != 0;
      break;
    case 0xA8:
      // Ratios below 16 are invalid entries, which the chip ignores.
      if ((a & 0x3F) >= 15) regs_.multiplex = (a & 0x3F) + 1;
      break;
    case 0xAE:
    case 0xAF:
      regs_.displayOn = (c & 0x01) != 0;
      break;
    case 0xC0:
    case 0xC8:
      regs_.comRemap = (c & 0x08) != 0;
      break;
    case 0xD3:
      regs_.displayOffset = a & 0x3F;
      break;
    case 0xDA:
      regs_.comAlternative = (a & 0x10) != 0;
      regs_.comLeftRightRemap = (a & 0x20) != 0;
      break;
    default:
      // Scrolling, timing, fade, zoom, NOP (E3) and unknown bytes change nothing that this
      // model shows; their arguments have been taken off the stream all the same.
      break;
  }
}

void Panel::storeData(std::uint8_t byte) {
  memory_[index(page_, column_)] = byte;
  advancePointer();
}

// The pointer compares itself with the end of its range and otherwise counts on, so a pointer
// placed outside the range (by B0–B7 or the column nibbles) counts up to the end of memory,
// wraps to 0 and meets the end of the range from there.
void Panel::advancePointer() {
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
