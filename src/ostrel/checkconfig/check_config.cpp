// ostrel-check-config: finds and loads the configuration as ostrel does, with the same flags,
// and stops there. Exit status 0: ostrel would go on to set up the board; 1: it would stop
// with the fatal line written here too; 2: a bad command line. The service runs it before
// every start, so that a mistake in the file stops the service while a failure further on
// (a bus or a pipe not there yet) is tried again.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/config/load.h"
#include "ostrel/main/find_config.h"
#include "ostrel/main/flags.h"
#include "platform/log/log.h"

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
  if (!loaded) logger.fatal("configuration file contains errors", {{"error", loaded.error()}});
  return 0;
}
