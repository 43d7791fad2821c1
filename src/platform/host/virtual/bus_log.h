// The record of bus traffic that whole-program tests read: one line per transaction, appended
// to a file in whole lines so a reader tailing the file sees each line complete.
//
//   i2c 1 3c 00 ae d3 00            I²C bus 1, device 0x3C, the bytes (control byte first)
//   spi 0.1 1 ff 00 81              SPI bus 0 chip select 1, D/C level, the bytes
//
// Lines are formatted by the pure functions below; BusLog owns the file. Not thread-safe:
// the board serialises its writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/error/error.h"
#include "platform/io/unique_fd.h"

namespace platform::host::virt {

// "i2c <bus> <address as two hex digits> <bytes>\n", hex in lower case, single spaces.
std::string i2cLogLine(int bus, std::uint16_t address, std::span<const std::uint8_t> bytes);
// "spi <bus>.<chip select> <0|1> <bytes>\n".
std::string spiLogLine(int bus, int chipSelect, bool dataLevel,
                       std::span<const std::uint8_t> bytes);

class BusLog {
 public:
  BusLog() = default;

  // Opens `path` for appending, creating it if needed; the error reads "open <path>: <reason>".
  static Result<BusLog> open(const std::string& path);

  // Appends whole lines, one or more, with a single write; the error reads
  // "write <path>: <reason>".
  Status append(const std::string& lines);

 private:
  BusLog(std::string path, io::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::string path_;
  io::UniqueFd fd_;
};

}  // namespace platform::host::virt
