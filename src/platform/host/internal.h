// What the driver list and the name registries share inside the hardware-access layer: the
// means to forget their contents, for resetForTest. Thread-safe.
#pragma once

namespace platform::host::internal {

// Forgets every registered driver and the cached result of Init.
void clearDrivers();

// Forgets every registered pin, I²C bus and SPI port.
void clearRegistries();

}  // namespace platform::host::internal
