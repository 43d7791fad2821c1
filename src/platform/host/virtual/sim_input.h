// What a test or a script does to the virtual board's devices, as lines of text on a named pipe
// (or a file): "cw", "ccw" and "press", each with an optional count from 1 to 100 ("cw 3").
// The text comes from outside: a line is at most kMaxLine bytes, a count at most kMaxCount, and
// what is not understood is dropped with a warning (a few a second at most).
//
//   auto input = SimInput::start(path, "OSTREL_SIM_INPUT", [](SimInput::Command c) { ... });
//
// Its thread ("sim input") sleeps until the pipe has something, takes no signals, and ends at
// once when the reader is destroyed. start and the destructor belong to one thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::host::virt {

class SimInput {
 public:
  static constexpr std::size_t kMaxLine = 64;
  static constexpr int kMaxCount = 100;

  struct Command {
    enum class Kind { cw, ccw, press };
    Kind kind = Kind::cw;
    int count = 1;
    friend bool operator==(const Command&, const Command&) = default;
  };
  using Handler = std::function<void(const Command&)>;

  // One line, without its line feed: the command, or nothing for a line that is not one. Spaces
  // around the words and a carriage return at the end are allowed; an empty line is none.
  static std::optional<Command> parse(std::string_view line);

  // Opens `path` (named in warnings by `origin`, e.g. the environment variable) and starts the
  // thread, which calls `handler` for each command, in order. A named pipe is held open for
  // writing as well, so that writers may come and go; a file ends at its end.
  static Result<std::unique_ptr<SimInput>> start(const std::string& path, std::string origin,
                                                 Handler handler);

  SimInput(const SimInput&) = delete;
  SimInput& operator=(const SimInput&) = delete;
  ~SimInput();

  struct State;

 private:
  explicit SimInput(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace platform::host::virt
