// The one recording bus of a panel for the tests: the connection a display driver writes to,
// keeping every transfer in order (a command or display data, with its bytes), and failing on
// request. A failed transfer is not kept.
//
//   testing::BusRecord bus;
//   auto display = ssd1306::newDisplay(std::make_unique<testing::RecordingConn>(bus), options);
//   bus.failing = platform::Error("i2c: remote I/O error");   // every transfer fails
//   EXPECT_EQ(bus.data().size(), 1024u);                        // the display data sent
//
// Single-threaded, like the displays that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ostrel/hardware/display/conn.h"
#include "platform/error/error.h"

namespace ostrel::hardware::display::testing {

struct Transfer {
  bool command = false;  // a command, or display data
  std::vector<std::uint8_t> bytes;
};

struct BusRecord {
  std::vector<Transfer> transfers{};
  // While set, every transfer fails with this error.
  std::optional<platform::Error> failing{};
  // When set, that many more transfers succeed, then one fails with "i2c: remote I/O error".
  std::optional<int> failOnceAfter{};
  // Called with each transfer that is kept (a model of the chip, say).
  std::function<void(const Transfer&)> received{};

  // The display data of every transfer, in the order sent.
  std::vector<std::uint8_t> data() const {
    std::vector<std::uint8_t> all;
    for (const Transfer& t : transfers) {
      if (!t.command) all.insert(all.end(), t.bytes.begin(), t.bytes.end());
    }
    return all;
  }

  // The bytes of every transfer, commands and data.
  std::size_t bytes() const {
    std::size_t n = 0;
    for (const Transfer& t : transfers) n += t.bytes.size();
    return n;
  }
};

class RecordingConn final : public Conn {
 public:
  explicit RecordingConn(BusRecord& record) : record_(record) {}

  platform::Status Tx(std::span<const std::uint8_t> bytes, bool command) override {
    if (record_.failing) return platform::fail(*record_.failing);
    if (record_.failOnceAfter && (*record_.failOnceAfter)-- == 0) {
      record_.failOnceAfter.reset();
      return platform::fail("i2c: remote I/O error");
    }
    record_.transfers.push_back({command, {bytes.begin(), bytes.end()}});
    if (record_.received) record_.received(record_.transfers.back());
    return {};
  }

 private:
  BusRecord& record_;
};

}  // namespace ostrel::hardware::display::testing
