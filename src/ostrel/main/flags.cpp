#include "ostrel/main/flags.h"

#include <optional>

#include "platform/text/quote.h"

namespace ostrel::main {
namespace {

std::optional<bool> parseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") {
    return false;
  }
  return std::nullopt;
}

ParsedFlags failure(std::string message) {
  return ParsedFlags{ParsedFlags::Outcome::error, {}, std::move(message)};
}

}  // namespace

ParsedFlags parseFlags(std::span<const std::string_view> args) {
  ParsedFlags parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" or a non-flag ends the flags; so does "--", which is itself dropped.
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") break;
    const std::size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failure("bad flag syntax: " + std::string(arg));
    }

    // An equals sign after the first character of the name starts the value.
    std::optional<std::string_view> value;
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    if (name == "config") {
      if (!value) {
        if (i + 1 == args.size()) return failure("flag needs an argument: -config");
        value = args[++i];
      }
      parsed.flags.configPath = std::string(*value);
    } else if (name == "debug" || name == "trace") {
      const std::optional<bool> on = value ? parseBool(*value) : true;
      if (!on) {
        return failure("invalid boolean value " + platform::text::quote(*value) + " for -" +
                       std::string(name) + ": parse error");
      }
      (name == "debug" ? parsed.flags.debug : parsed.flags.trace) = *on;
    } else if (name == "h" || name == "help") {
      return ParsedFlags{ParsedFlags::Outcome::help, {}, {}};
    } else {
      return failure("flag provided but not defined: -" + std::string(name));
    }
  }
  return parsed;
}

std::string usage(std::string_view program) {
  std::string text = "Usage of ";
  text += program;
  text +=
      ":\n"
      "  -config string\n"
      "    \tconfiguration file path (default: auto detect)\n"
      "  -debug\n"
      "    \tenable debug log messages\n"
      "  -trace\n"
      "    \tenable trace log messages (very noisy!)\n";
  return text;
}

platform::log::Level logLevel(const Flags& flags) {
  if (flags.trace) return platform::log::Level::trace;
  if (flags.debug) return platform::log::Level::debug;
  return platform::log::Level::info;
}

}  // namespace ostrel::main
