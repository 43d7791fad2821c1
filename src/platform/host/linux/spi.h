// The SPI driver over spidev (/dev/spidevB.C): registers each port as "SPIB.C",
// "/dev/spidevB.C" and, for chip select 0, "B"; a connected port sends each Tx as one
// write-only SPI_IOC_MESSAGE transfer. A port and its connection are used from one thread at
// a time.
#pragma once

#include <memory>

#include "platform/host/driver.h"
#include "platform/host/host.h"
#include "platform/host/linux/sys.h"

namespace platform::host::linux_ {

// The "spidev" driver: skipped when /dev has no SPI port.
DriverOutcome registerSPIPorts(Sys& sys);

// Opens /dev/spidev<bus>.<chipSelect>.
Result<std::shared_ptr<SPIPort>> openSPIPort(Sys& sys, int bus, int chipSelect);

}  // namespace platform::host::linux_
