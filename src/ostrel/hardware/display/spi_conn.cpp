// The 4-wire SPI form of Conn: the data/command line tells the panel what each transfer is.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "ostrel/hardware/display/conn.h"
#include "ostrel/hardware/hardware.h"
#include "platform/host/host.h"
#include "platform/log/log.h"
#include "platform/text/frequency.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

constexpr int kMode0 = 0;  // clock idle low, data sampled on the rising edge
// With a dc line every word is a byte; without one the ninth bit would have to carry it.
constexpr int kBitsWithDC = 8;
constexpr int kBitsWithoutDC = 9;

class spiConn final : public Conn {
 public:
  spiConn(std::shared_ptr<platform::host::SPIConn> conn, platform::host::Pin* reset,
          platform::host::Pin* dc)
      : conn_(std::move(conn)), reset_(reset), dc_(dc) {}

  platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) override {
    if (dc_ == nullptr) return platform::fail("3-wire SPI mode is not implemented");
    // Driven before every transfer, even when the level is unchanged, so that the line is
    // right whatever happened to it since.
    const platform::Status level =
        dc_->Out(command ? platform::host::Level::Low : platform::host::Level::High);
    if (!level) return level;
    return conn_->Tx(bytes);
  }

 private:
  std::shared_ptr<platform::host::SPIConn> conn_;
  // Held so that the panel's reset line stays claimed; nothing here pulses it.
  [[maybe_unused]] platform::host::Pin* reset_;
  platform::host::Pin* dc_;  // none: 3-wire mode
};

}  // namespace

platform::Result<platform::text::Frequency> ParseSPIClock(std::string_view text) {
  if (text.empty()) return kDefaultSPIClock;
  const std::string context = "invalid frequency " + platform::text::quote(text);
  const platform::Result<platform::text::Frequency> clock = platform::text::parseFrequency(text);
  if (!clock) return platform::fail(platform::Error::wrap(context, clock.error()));
  if (*clock <= platform::text::Frequency()) return platform::fail(context + ": not above zero");
  return *clock;
}

platform::Result<std::unique_ptr<Conn>> OpenSPI(std::string_view port, std::string_view reset,
                                                std::string_view dc,
                                                platform::text::Frequency maxClock) {
  const platform::log::Logger log =
      platform::log::root().with({{"name", port}, {"pin_reset", reset}, {"pin_dc", dc}});
  log.debug("configure SPI bus");
  const platform::Result<platform::host::Pin*> resetPin = LookupPin(reset);
  const platform::Result<platform::host::Pin*> dcPin = LookupPin(dc);
  if (!resetPin) return platform::fail(pinNotFoundError({"reset", std::string(reset)}));
  if (!dc.empty() && !dcPin) return platform::fail(pinNotFoundError({"dc", std::string(dc)}));
  platform::host::Pin* const dcLine = dc.empty() ? nullptr : *dcPin;

  log.trace("opening SPI port");
  platform::Result<std::shared_ptr<platform::host::SPIPort>> opened = platform::host::openSPI(port);
  if (!opened) {
    return platform::fail(
        platform::Error::wrap("invalid SPI port " + platform::text::quote(port), opened.error()));
  }
  const std::shared_ptr<platform::host::SPIPort>& spi = *opened;
  log.trace("opened SPI port " + platform::text::quote(spi->String()));

  log.trace("connecting to SPI port");
  platform::Result<std::shared_ptr<platform::host::SPIConn>> conn =
      spi->Connect(maxClock, kMode0, dcLine == nullptr ? kBitsWithoutDC : kBitsWithDC);
  if (!conn) {
    // The port is of no use without its settings; an error closing it adds nothing.
    [[maybe_unused]] const platform::Status closed = spi->Close();
    return platform::fail(platform::Error::wrap(
        "error connecting to SPI port " + platform::text::quote(port), conn.error()));
  }
  return std::make_unique<spiConn>(std::move(*conn), *resetPin, dcLine);
}

}  // namespace ostrel::hardware::display
