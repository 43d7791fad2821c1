// Runs a built program of this project the way a person starts it, for the whole-program tests:
// chosen arguments, a chosen environment and working directory, signals as a shell leaves them
// (none blocked or ignored), standard error captured from a pipe or, on request, everything it
// writes to a pseudo-terminal.
//
//   ProgramRun run = runProgram(launch);                   // to its end
//
//   auto program = RunningProgram::start(launch);          // in the background
//   ASSERT_TRUE(program->waitForText("Ostrel controller running", 20s));
//   program->signal(SIGINT);
//   EXPECT_EQ(program->waitForExit(20s), 0);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/io/unique_fd.h"

namespace ostrel::tests {

struct ProgramLaunch {
  std::string binary;
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // "NAME=value"; nothing else is inherited
  std::string workingDir;
  bool terminal = false;              // standard input, output and error on a pseudo-terminal
  std::chrono::seconds deadline{30};  // for runProgram: killed when still running then
};

struct ProgramRun {
  // The exit status, or minus the signal number that ended the program.
  int status = -1;
  // Standard error (on a terminal: everything written to it, output processing off).
  std::string output;
  bool timedOut = false;
};

// Adds to `env` what a program a test runs takes from the test's own environment: the search
// path and the sanitizers' options, those that are set.
void passTestEnvironment(std::vector<std::string>& env);

// Runs the program to its end, or kills it at launch.deadline. Each call is independent.
ProgramRun runProgram(const ProgramLaunch& launch);

// A program running in the background while a test watches it: its output collected as it
// comes, waits on that output with deadlines, signals, and its end. Killed at destruction if
// still running. Thread-safe: a thread of its own reads the output; the other calls may come
// from any thread.
class RunningProgram {
 public:
  // Starts the program (launch.deadline is not used); nullptr when it could not be started. On
  // a terminal the pseudo-terminal is `columns` × `rows`.
  static std::unique_ptr<RunningProgram> start(const ProgramLaunch& launch, int columns = 200,
                                               int rows = 60);

  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  // Everything read so far.
  std::string output() const;

  // Waits until `ready` holds for the output read so far, or until the deadline passes or the
  // program closes its output; returns whether it held.
  bool waitForOutput(const std::function<bool(std::string_view)>& ready,
                     std::chrono::milliseconds deadline) const;
  bool waitForText(std::string_view text, std::chrono::milliseconds deadline) const;

  void signal(int signal) const;

  // On a terminal: gives the pseudo-terminal a new size, which sends the program the
  // window-change signal.
  void resize(int columns, int rows) const;

  // The exit status, or minus the number of the signal that ended it, once its output has
  // ended too; nothing when it is still running at the deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds deadline);

 private:
  RunningProgram(pid_t pid, platform::io::UniqueFd readEnd);
  void readOutput();

  pid_t pid_;
  platform::io::UniqueFd readEnd_;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  mutable std::condition_variable grew_;
  std::string output_;
  bool closed_ = false;
  std::thread reader_;
};

// Polls `condition` every 20 ms until it holds or the deadline passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

}  // namespace ostrel::tests
