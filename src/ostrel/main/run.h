// The program from its command line to its end: flags, log level, the start line, finding and
// loading the configuration, then building and running the controller until an interrupt.
// Runs on the main thread; it starts the program's other threads and ends them before it
// returns.
#pragma once

#include <functional>

#include "ostrel/config/config.h"

namespace ostrel::main {

// Called with the configuration once it is loaded, before anything is built from it: how
// ostrel-sim wires its virtual board as the configuration describes the panels.
using Configured = std::function<void(const config::Config&)>;

// The exit status: 0 after -h or a run ended by an interrupt, 2 for a bad command line. Fatal
// conditions (no configuration found, a configuration with errors, a controller that cannot be
// built or that fails while running) end the process with status 1 through the logger and do
// not return.
int run(int argc, const char* const* argv, const Configured& configured = {});

}  // namespace ostrel::main
