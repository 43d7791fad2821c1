// The command line of the daemon: its three flags, read by the rules Go programs follow
// (one or two dashes, -config value or -config=value, booleans bare or =value, parsing
// stops at the first non-flag), and the usage text. Pure functions; thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace ostrel::main {

struct Flags {
  std::string configPath;  // empty: search for the configuration file
  bool debug = false;
  bool trace = false;
};

// What the command line asks for: run with the flags, show the usage (-h, -help), or stop
// with `message` ("flag provided but not defined: -x") because the command line is wrong.
struct ParsedFlags {
  enum class Outcome { run, help, error };
  Outcome outcome = Outcome::run;
  Flags flags;
  std::string message;
};

// `args` are the arguments after the program name; what follows the flags is ignored.
ParsedFlags parseFlags(std::span<const std::string_view> args);

// "Usage of <program>:" and one entry per flag, each ending in a newline.
std::string usage(std::string_view program);

// trace when -trace is set, else debug when -debug is set, else info.
platform::log::Level logLevel(const Flags& flags);

}  // namespace ostrel::main
