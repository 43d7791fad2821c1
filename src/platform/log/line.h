// The two forms of a log line: plain (key=value pairs, for files and pipes) and terminal
// (coloured level, seconds since start, padded message). Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/log/log.h"
#include "platform/text/time.h"

namespace platform::log {

// Appends a field value: bare when it is only ASCII letters, digits and - . _ / @ ^ +,
// nothing when it is empty, else double-quoted with escapes.
void appendValue(std::string& out, std::string_view value);

// `time="2026-12-15T20:32:20Z" level=info msg="Ostrel starting" host_os=linux` and a newline;
// `fields` come sorted by key, and msg is left out when empty.
std::string plainLine(const text::Time& time, Level level, std::string_view msg,
                      std::span<const Field> fields);

// "\x1b[36mINFO\x1b[0m[0012] " then the message padded to 44 characters, each field as
// " \x1b[36mkey\x1b[0m=value", and a newline; `fields` come sorted by key.
std::string terminalLine(std::int64_t secondsSinceStart, Level level, std::string_view msg,
                         std::span<const Field> fields);

}  // namespace platform::log
