// ostrel-check-config: finds and loads the configuration as ostrel does, with the same flags,
// and then sets up what ostrel would set up from it, short of touching a device or the
// network: the player's type, address and password, the audio source's type and format, and
// the panels as their drivers open them, with every pin, bus and port looked up by the names
// the board gives them (on a machine that is no board, a Raspberry Pi's). Everything it says
// goes to standard error. Exit status 0: ostrel would go on to run, and the last line reads
// "configuration OK: <path>"; 1: it would stop, with the fatal line written here too (after
// every diagnostic of the file, one a line); 2: a bad command line. The service runs it before
// every start, so that a mistake stops the service while a failure further on (a panel that
// does not answer, a pipe not there yet) is tried again.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/config/load.h"
#include "ostrel/controller/controller.h"
#include "ostrel/main/find_config.h"
#include "ostrel/main/flags.h"
#include "platform/hcl/diagnostic.h"
#include "platform/host/linux/dry_run.h"
#include "platform/log/log.h"

namespace {

// Every diagnostic of a file that did not load, one a line, before the fatal line that names
// the first: a user mending the file sees them all at once.
void writeDiagnostics(const platform::Error& error) {
  const auto* diags = error.as<platform::hcl::Diagnostics>();
  if (diags == nullptr) return;
  std::string text;
  for (const platform::hcl::Diagnostic& d : *diags) text += d.text() + "\n";
  if (diags->omitted() > 0) {
    text += "... and " + std::to_string(diags->omitted()) + " more diagnostic(s)\n";
  }
  std::fputs(text.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using ostrel::main::ParsedFlags;
  const std::string_view program = argc > 0 ? argv[0] : "ostrel-check-config";
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  const ParsedFlags parsed = ostrel::main::parseFlags(args);
  switch (parsed.outcome) {
    case ParsedFlags::Outcome::help:
      std::fputs(ostrel::main::usage(program).c_str(), stderr);
      return 0;
    case ParsedFlags::Outcome::error:
      std::fputs((parsed.message + "\n" + ostrel::main::usage(program)).c_str(), stderr);
      return 2;
    case ParsedFlags::Outcome::run:
      break;
  }

  platform::log::setLevel(ostrel::main::logLevel(parsed.flags));
  const platform::log::Logger& logger = platform::log::root();
  std::string path = parsed.flags.configPath;
  if (path.empty()) {
    path = ostrel::main::findConfigFile();
    if (path.empty()) {
      logger.fatal("could not auto detect configuration file; supply one with -config");
    }
  }
  const platform::Result<ostrel::config::Config> loaded = ostrel::config::Load(path);
  if (!loaded) {
    writeDiagnostics(loaded.error());
    logger.fatal("configuration file contains errors", {{"error", loaded.error()}});
  }

  namespace host = platform::host::linux_;
  if (host::registerDryDrivers() == host::DryBoard::raspberryPi) {
    logger.info("this machine is no board: pins, buses and ports are checked as on a Raspberry Pi");
  }
  if (const platform::Status set = ostrel::controller::Check(*loaded); !set) {
    logger.fatal("host setup failed", {{"error", set.error()}});
  }
  std::fputs(("configuration OK: " + path + "\n").c_str(), stderr);
  return 0;
}
