// The process-wide structured logger: one line per message on standard error, with a level,
// a message and key/value fields, in the plain form (a file or pipe) or the terminal form
// (standard error is a terminal).
//
//   auto log = platform::log::root().with("type", "mpd");
//   log.info("connected", {{"addr", addr}, {"tries", 3}});
//   log.fatal("host setup failed", {{"error", err}});   // writes, then exits with status 1
//
// Each line is built whole and written with a single write(2), so lines from different
// threads never interleave. Thread-safe.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/text/duration.h"
#include "platform/text/frequency.h"
#include "platform/text/time.h"

namespace platform::log {

enum class Level : int {
  panic = 0,
  fatal = 1,
  error = 2,
  warning = 3,
  info = 4,
  debug = 5,
  trace = 6
};

// "panic", "fatal", "error", "warning", "info", "debug", "trace".
std::string_view levelName(Level level);

// One key/value pair. The value is kept in its printed form: text as is, numbers in
// decimal, booleans as true/false, an error as its message, a duration as duration text
// (66.666666ms), a frequency as frequency text (44.100kHz).
struct Field {
  std::string key;
  std::string value;

  Field(std::string k, std::string_view v) : key(std::move(k)), value(v) {}
  Field(std::string k, const char* v) : key(std::move(k)), value(v) {}
  Field(std::string k, const std::string& v) : key(std::move(k)), value(v) {}
  Field(std::string k, bool v) : key(std::move(k)), value(v ? "true" : "false") {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Field(std::string k, T v)
      : key(std::move(k)), value(std::to_string(v)) {}
  Field(std::string k, const Error& e) : key(std::move(k)), value(e.message()) {}
  Field(std::string k, std::chrono::nanoseconds d)
      : key(std::move(k)), value(text::durationText(d)) {}
  Field(std::string k, text::Frequency f) : key(std::move(k)), value(f.text()) {}
};

using Fields = std::initializer_list<Field>;

class Logger {
 public:
  Logger() = default;

  // A logger that adds `fields` to every line; a key given again replaces the old value.
  Logger with(std::string key, std::string_view value) const;
  Logger with(Fields fields) const;

  void trace(std::string_view msg, Fields fields = {}) const { write(Level::trace, msg, fields); }
  void debug(std::string_view msg, Fields fields = {}) const { write(Level::debug, msg, fields); }
  void info(std::string_view msg, Fields fields = {}) const { write(Level::info, msg, fields); }
  void warning(std::string_view msg, Fields fields = {}) const {
    write(Level::warning, msg, fields);
  }
  void error(std::string_view msg, Fields fields = {}) const { write(Level::error, msg, fields); }
  // Always written, then the process ends with status 1 (no teardown).
  [[noreturn]] void fatal(std::string_view msg, Fields fields = {}) const;

  void write(Level level, std::string_view msg, Fields fields) const;

 private:
  std::vector<Field> fixed_;
};

// The process-wide logger, with no fixed fields.
const Logger& root();

// Lines above `level` are dropped (fatal lines never are). Info unless changed.
void setLevel(Level level);
Level level();
bool enabled(Level level);

// Where lines go and what stamps them. The standard output is file descriptor 2, in the
// terminal form when that is a terminal, stamped by the system clock; tests point it at a
// file of their own and fix the clock.
struct Output {
  int fd = 2;
  bool terminal = false;
  std::function<text::Time()> clock;
};
Output standardOutput();
void setOutput(Output output);

// Called by fatal after its line and before the process ends without teardown, for what must
// be put back even then (a terminal's settings). One hook; nullptr removes it. The hook runs on
// the thread that writes the fatal line and must take no lock.
void setFatalHook(void (*hook)());

}  // namespace platform::log
