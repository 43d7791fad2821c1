#include "ostrel/main/run.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/config/load.h"
#include "ostrel/controller/controller.h"
#include "ostrel/main/find_config.h"
#include "ostrel/main/flags.h"
#include "ostrel/main/interrupt_waiter.h"
#include "platform/log/log.h"
#include "platform/sync/cancellation_token.h"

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

// Builds the controller, runs it until an interrupt or a fatal error, and gives the exit status.
int runController(const config::Config& config) {
  const platform::log::Logger& logger = platform::log::root();

  // A player whose server went away must see a failed write, not a signal that ends us.
  std::signal(SIGPIPE, SIG_IGN);

  // Started before the controller, so that the interrupt is blocked in every thread the
  // controller's parts create; until it is armed an interrupt still ends the process at once,
  // e.g. while the panels are being set up.
  InterruptWaiter interrupts;
  if (platform::Status started = interrupts.start(); !started) {
    logger.fatal("terminating by fatal error", {{"error", started.error()}});
  }

  platform::Result<std::unique_ptr<controller::Controller>> controller =
      controller::NewController(config);
  if (!controller) logger.fatal("host setup failed", {{"error", controller.error()}});

  const platform::sync::CancellationToken token;
  interrupts.arm(token);
  const platform::Status ended = (*controller)->Run(token);
  // Run has halted everything; letting go of the controller also ends the player's threads,
  // so that nothing of it runs past this point.
  controller->reset();
  interrupts.stop();

  if (ended || ended.error().same(platform::sync::cancelledError())) return 0;
  logger.fatal("terminating by fatal error", {{"error", ended.error()}});
}

}  // namespace

int run(int argc, const char* const* argv, const Configured& configured) {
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
  // Which of the places searched it came from is what a user running by hand needs to know.
  logger.info("configuration loaded", {{"path", path}});

  if (configured) configured(*loaded);
  return runController(*loaded);
}

}  // namespace ostrel::main
