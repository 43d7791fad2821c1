// The program from its command line to its end: flags, log level, the start line, finding
// and loading the configuration. Runs on the main thread before any other thread exists.
#pragma once

namespace ostrel::main {

// The exit status: 0 after -h or a completed run, 2 for a bad command line. Fatal conditions
// (no configuration found, a configuration with errors) end the process with status 1
// through the logger and do not return.
int run(int argc, const char* const* argv);

}  // namespace ostrel::main
