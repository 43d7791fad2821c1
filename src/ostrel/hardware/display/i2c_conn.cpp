// The I²C form of Conn: every transfer is one write of a control byte and the bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/hardware/display/address.h"
#include "ostrel/hardware/display/conn.h"
#include "platform/host/host.h"
#include "platform/log/log.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

// The SSD1306 control bytes that open a stream of commands or of display data.
constexpr std::uint8_t kCommandStream = 0x00;
constexpr std::uint8_t kDataStream = 0x40;

class i2cConn final : public Conn {
 public:
  i2cConn(std::shared_ptr<platform::host::I2CBus> bus, std::uint16_t addr)
      : bus_(std::move(bus)), addr_(addr) {}

  platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) override {
    // The control byte must travel in the same transaction as the bytes it announces. The
    // buffer is kept between transfers so that frames cost no allocation once it has grown.
    message_.clear();
    message_.push_back(command ? kCommandStream : kDataStream);
    message_.insert(message_.end(), bytes.begin(), bytes.end());
    return bus_->Tx(addr_, message_);
  }

 private:
  std::shared_ptr<platform::host::I2CBus> bus_;
  std::uint16_t addr_;
  std::vector<std::uint8_t> message_;
};

}  // namespace

platform::Result<std::unique_ptr<Conn>> OpenI2C(std::string_view bus, std::string_view addr) {
  const platform::log::Logger log = platform::log::root().with({{"name", bus}, {"addr", addr}});
  log.debug("configure I\u00B2C bus");
  const platform::Result<std::uint16_t> address = ParseAddr(addr);
  if (!address) return platform::fail(address.error());

  log.trace("opening I\u00B2C bus");
  platform::Result<std::shared_ptr<platform::host::I2CBus>> opened = platform::host::openI2C(bus);
  if (!opened) {
    return platform::fail(platform::Error::wrap(
        "invalid I\u00B2C bus " + platform::text::quote(bus), opened.error()));
  }
  log.trace("opened I\u00B2C bus " + platform::text::quote((*opened)->String()));
  return std::make_unique<i2cConn>(std::move(*opened), *address);
}

}  // namespace ostrel::hardware::display
