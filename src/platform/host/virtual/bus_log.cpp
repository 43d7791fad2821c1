#include "platform/host/virtual/bus_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/text/errno_text.h"

namespace platform::host::virt {
namespace {

void appendHex(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[(value >> 4) & 0x0F];
  out += kDigits[value & 0x0F];
}

void appendBytes(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    out += ' ';
    appendHex(out, b);
  }
  out += '\n';
}

}  // namespace

std::string i2cLogLine(int bus, std::uint16_t address, std::span<const std::uint8_t> bytes) {
  std::string line = "i2c " + std::to_string(bus) + ' ';
  appendHex(line, address);
  appendBytes(line, bytes);
  return line;
}

std::string spiLogLine(int bus, int chipSelect, bool dataLevel,
                       std::span<const std::uint8_t> bytes) {
  std::string line =
      "spi " + std::to_string(bus) + '.' + std::to_string(chipSelect) + (dataLevel ? " 1" : " 0");
  appendBytes(line, bytes);
  return line;
}

Result<BusLog> BusLog::open(const std::string& path) {
  io::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd.valid()) return fail("open " + path + ": " + text::errnoText(errno));
  return BusLog(path, std::move(fd));
}

Status BusLog::append(const std::string& lines) {
  // O_APPEND puts each write at the end as a whole; a regular file takes even a long run of
  // lines in one write, and a short write is retried for the rest.
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write " + path_ + ": " + text::errnoText(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace platform::host::virt
