// Runs a built program of this project to its end, the way a person would start it: chosen
// arguments, a chosen environment and working directory, its standard error captured from a
// pipe or from a pseudo-terminal. For whole-program tests; each call is independent.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ostrel::tests {

struct ProgramLaunch {
  std::string binary;
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // "NAME=value"; nothing else is inherited
  std::string workingDir;
  bool terminal = false;  // standard input, output and error on a pseudo-terminal
  std::chrono::seconds deadline{30};
};

struct ProgramRun {
  // The exit status, or minus the signal number that ended the program.
  int status = -1;
  // Standard error (on a terminal: everything written to it, output processing off).
  std::string output;
  bool timedOut = false;
};

ProgramRun runProgram(const ProgramLaunch& launch);

}  // namespace ostrel::tests
