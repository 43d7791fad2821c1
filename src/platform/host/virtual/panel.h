// A model of one panel controller chip as a host sees it from the bus: the command decoder
// with the argument count of every command it knows, the display memory with the write
// pointer of each addressing mode it has, and the registers that decide what the glass shows
// (see glass.h). Three chips, each as its datasheet describes it:
// - SSD1306: 128 × 64 memory; horizontal, vertical and page addressing with column and page
//   ranges (20, 21, 22); charge pump (8D).
// - SSD1309: the SSD1306's commands without the charge pump (8D is no command to it), and a
//   command lock (FD 16 locks, FD 12 unlocks: while locked it ignores all but FD).
// - SH1106: 132 × 64 memory, page addressing only: 20, 21, 22, 8D and scrolling are no
//   commands to it. Its own are pump voltage (30–33), DC-DC converter (AD 8A/8B: off, the
//   module's glass stays dark) and read-modify-write (E0 … EE). Its column counter counts on
//   past the last column, and data written there is lost.
// A byte a chip does not know is taken alone and ignored.
//
//   Panel panel;                           // an SSD1306 as after power-on: off, page addressing
//   Panel sh1106({Chip::sh1106, 2});       // an SH1106 whose glass starts at column 2
//   panel.write(commandBytes, false);      // D/C# low: commands and their arguments
//   panel.write(pixelBytes, true);         // D/C# high: display memory at the write pointer
//
// Not thread-safe: the board serialises access to each panel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform::host::virt {

enum class Chip : std::uint8_t { ssd1306, ssd1309, sh1106 };

// A panel module as the board has it: its chip and, on a chip with more memory columns than
// the glass has, the memory column at the glass's left edge when the picture stands upright
// (segment re-map A1). SH1106 modules of 128 columns mostly begin at column 2.
struct Module {
  Chip chip = Chip::ssd1306;
  int glassColumn = 2;  // SH1106 only

  bool operator==(const Module&) const = default;
};

// The chip's name as the configuration writes it, "sh1106".
const char* chipName(Chip chip);

enum class AddressingMode : std::uint8_t { horizontal = 0, vertical = 1, page = 2 };

// The chip's registers, at their power-on values.
struct Registers {
  bool displayOn = false;          // AE / AF
  bool inverse = false;            // A6 / A7: a clear bit lights the pixel
  bool entireDisplayOn = false;    // A4 / A5: every scanned pixel lit, memory ignored
  bool segmentRemap = false;       // A0 / A1: column 127 drives SEG0
  bool comRemap = false;           // C0 / C8: scan from COM[N−1] down to COM0
  int multiplex = 64;              // A8: rows scanned (16 to 64)
  int displayOffset = 0;           // D3: vertical shift of the scan by COM lines (0 to 63)
  int startLine = 0;               // 40–7F: memory row shown by the first scanned row
  bool comAlternative = true;      // DA bit 4: alternative (interleaved) COM pin layout
  bool comLeftRightRemap = false;  // DA bit 5: the two sides of COM pins swapped
  std::uint8_t contrast = 0x7F;    // 81
  bool chargePump = false;         // 8D bit 2 (SSD1306)
  bool dcdc = true;                // AD bit 0 (SH1106): the converter that feeds the panel
  bool locked = false;             // FD bit 2 (SSD1309): commands other than FD ignored
  AddressingMode mode = AddressingMode::page;  // 20
  int columnStart = 0;  // 21: the column range of horizontal and vertical addressing
  int columnEnd = 127;
  int pageStart = 0;  // 22: the page range of horizontal and vertical addressing
  int pageEnd = 7;
};

class Panel {
 public:
  static constexpr int kColumns = 128;  // the SSD1306's and SSD1309's
  static constexpr int kSH1106Columns = 132;
  static constexpr int kPages = 8;
  static constexpr int kRows = kPages * 8;

  explicit Panel(Module module = {});

  const Module& module() const { return module_; }
  // The columns of its display memory.
  int columns() const { return columns_; }

  // One byte as the chip receives it: with D/C# high (`data`) it goes to the display memory,
  // otherwise it is a command or an argument of the command still being received.
  void write(std::uint8_t byte, bool data);
  void write(std::span<const std::uint8_t> bytes, bool data);

  // One I²C write message as the chip decodes it after its address: a control byte whose
  // D/C# bit (0x40) says what follows and whose continuation bit (0x80) says whether one byte
  // and another control byte follow, or the rest of the message.
  void writeI2C(std::span<const std::uint8_t> message);

  // Hardware reset (RES# low): registers, pointers and the command decoder return to their
  // power-on state; the display memory keeps its content, as the chip's does. The memory is
  // all clear at power-on, a choice of the model: a real chip's holds whatever it holds.
  void reset();

  const Registers& registers() const { return regs_; }
  // The byte at page `page` (0–7) and column `column` (0 to columns() − 1); bit 0 is the top
  // row.
  std::uint8_t memory(int page, int column) const { return memory_[index(page, column)]; }
  // Where the next data byte goes.
  int pagePointer() const { return page_; }
  int columnPointer() const { return column_; }
  // True while a command has been received without all of its arguments.
  bool awaitingArguments() const { return pendingLength_ != 0; }

 private:
  static constexpr int kMaxCommandLength = 7;  // 26/27: the command and six arguments

  static std::size_t index(int page, int column) {
    return static_cast<std::size_t>(page) * kSH1106Columns + static_cast<std::size_t>(column);
  }
  int argumentCount(std::uint8_t command) const;
  void receiveCommandByte(std::uint8_t byte);
  void execute();
  // The commands of the SSD1306 and SSD1309 that the SH1106 does not share, and the SH1106's
  // own; a byte that is none of them changes nothing.
  void executeSSD130x(std::uint8_t c, std::uint8_t a, std::uint8_t b);
  void executeSH1106(std::uint8_t c, std::uint8_t a);
  void storeData(std::uint8_t byte);
  void advancePointer();

  Module module_;
  int columns_;
  // Wide enough for every chip, page × 132 + column.
  std::array<std::uint8_t, static_cast<std::size_t>(kSH1106Columns) * kPages> memory_{};
  Registers regs_;
  int page_ = 0;
  int column_ = 0;
  // The column start address of page addressing, which the nibble commands set and to which
  // the pointer returns at the end of a page.
  int pageModeColumn_ = 0;
  int modifyColumn_ = 0;                                   // where read-modify-write began (SH1106)
  std::array<std::uint8_t, kMaxCommandLength> pending_{};  // the command being received
  int pendingLength_ = 0;
  int pendingNeeded_ = 0;
};

}  // namespace platform::host::virt
