// How host drivers plug into the hardware-access layer: a driver registers itself at program
// initialisation, and when Init runs it it registers the pins, buses and ports it found.
// Registration calls are made only from driver initialisation, which Init runs on one thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/host.h"

namespace platform::host {

// What a driver's initialisation concluded.
struct DriverOutcome {
  enum class Kind { loaded, skipped, failed };
  Kind kind = Kind::loaded;
  std::optional<Error> reason;  // why it was skipped, or the error it failed with

  static DriverOutcome Loaded() { return {}; }
  static DriverOutcome Skipped(Error why) { return {Kind::skipped, std::move(why)}; }
  static DriverOutcome Failed(Error err) { return {Kind::failed, std::move(err)}; }
};

struct Driver {
  std::string name;
  // Lower runs first (e.g. board detection before the GPIO chips it names).
  int order = 0;
  std::function<DriverOutcome()> init;
};

// Called from a static registrar in the driver's source file (link driver libraries whole).
void registerDriver(Driver driver);

// Registers a pin under each of `names` (its own name first). A name already taken is left
// to the first pin registered under it.
void registerPin(const std::shared_ptr<Pin>& pin, const std::vector<std::string>& names);

using I2COpener = std::function<Result<std::shared_ptr<I2CBus>>()>;
using SPIOpener = std::function<Result<std::shared_ptr<SPIPort>>()>;

// Registers a bus or port under each of `names` (its descriptive name first, which the error
// for an unknown name lists); `number` orders them for the empty name (lowest first, and among
// equal numbers the first registered). A name already taken is left to the first.
void registerI2C(const std::vector<std::string>& names, int number, I2COpener open);
void registerSPI(const std::vector<std::string>& names, int number, SPIOpener open);

// Forgets every registration and the result of Init; for tests only.
void resetForTest();

}  // namespace platform::host
