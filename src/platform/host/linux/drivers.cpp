#include "platform/host/linux/drivers.h"

#include <memory>

#include "platform/host/linux/board.h"
#include "platform/host/linux/gpio.h"
#include "platform/host/linux/i2c.h"
#include "platform/host/linux/spi.h"

namespace platform::host::linux_ {

std::vector<Driver> drivers(Sys& sys) {
  // Board detection fills this before the GPIO driver reads it.
  auto board = std::make_shared<Board>();
  return {
      {"rpi", 0, [&sys, board] { return detectBoard(sys, *board); }},
      {"gpiochip", 10, [&sys, board] { return registerGpioChips(sys, *board); }},
      {"i2c-dev", 20, [&sys] { return registerI2CBuses(sys); }},
      {"spidev", 20, [&sys] { return registerSPIPorts(sys); }},
  };
}

}  // namespace platform::host::linux_
