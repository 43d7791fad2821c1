// A built program of this project running in the background while a test watches it: its
// standard error (or, on a pseudo-terminal, everything it writes) collected as it comes, waits
// on that output with deadlines, signals, and its end. Killed at destruction if still running.
//
//   auto program = RunningProgram::start(launch);
//   ASSERT_TRUE(program->waitForText("Ostrel controller running", 20s));
//   program->signal(SIGINT);
//   EXPECT_EQ(program->waitForExit(20s), 0);
//
// Thread-safe: a thread of its own reads the output; the other calls may come from any thread.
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

#include "program_runner.h"

namespace ostrel::tests {

class RunningProgram {
 public:
  // Starts the program as runProgram does (launch.deadline is not used); nullptr when it could
  // not be started. On a terminal the pseudo-terminal is `columns` × `rows`.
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

  // The exit status, or minus the number of the signal that ended it; nothing when it is still
  // running at the deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds deadline);

 private:
  RunningProgram(pid_t pid, int readEnd);
  void readOutput();

  pid_t pid_;
  int readEnd_;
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
