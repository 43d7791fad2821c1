#include "ostrel/main/run.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/config/load.h"
#include "ostrel/main/find_config.h"
#include "ostrel/main/flags.h"
#include "platform/log/log.h"

namespace ostrel::main {
namespace {

constexpr std::string_view kVersion = "1.0.0-dev";

// The target the program was built for, named as release archives name it: "amd64" rather
// than "x86_64", "arm" for 32-bit ARM.
constexpr std::string_view kHostOs = "linux";
#if defined(__aarch64__)
constexpr std::string_view kHostArch = "arm64";
#elif defined(__arm__)
constexpr std::string_view kHostArch = "arm";
#elif defined(__x86_64__)
constexpr std::string_view kHostArch = "amd64";
#elif defined(__i386__)
constexpr std::string_view kHostArch = "386";
#else
#error "unknown target architecture: name it here as Go does"
#endif

void writeToStderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
}

}  // namespace

int run(int argc, const char* const* argv) {
  const std::string_view program = argc > 0 ? argv[0] : "ostrel";
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  const ParsedFlags parsed = parseFlags(args);
  switch (parsed.outcome) {
    case ParsedFlags::Outcome::help:
      writeToStderr(usage(program));
      return 0;
    case ParsedFlags::Outcome::error:
      writeToStderr(parsed.message + "\n" + usage(program));
      return 2;
    case ParsedFlags::Outcome::run:
      break;
  }

  namespace log = platform::log;
  log::setLevel(logLevel(parsed.flags));
  const log::Logger& logger = log::root();
  logger.info("Ostrel starting",
              {{"version", kVersion}, {"host_os", kHostOs}, {"host_arch", kHostArch}});

  std::string path = parsed.flags.configPath;
  if (path.empty()) {
    path = findConfigFile();
    if (path.empty()) {
      logger.fatal("could not auto detect configuration file; supply one with -config");
    }
  }

  const platform::Result<config::Config> loaded = config::Load(path);
  if (!loaded) logger.fatal("configuration file contains errors", {{"error", loaded.error()}});

  logger.info("configuration loaded; controller not available in this build", {{"path", path}});
  return 0;
}

}  // namespace ostrel::main
