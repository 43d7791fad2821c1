#include "program_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace ostrel::tests {
namespace {

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Child side after fork: only async-signal-safe calls until exec.
[[noreturn]] void startChild(const ProgramLaunch& launch, char* const* argv, char* const* envp,
                             int writeEnd, const char* terminalName) {
  if (terminalName != nullptr) {
    ::setsid();
    const int tty = ::open(terminalName, O_RDWR);
    if (tty < 0) ::_exit(126);
    termios mode{};
    if (::tcgetattr(tty, &mode) == 0) {
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // keep "\n" as written
      ::tcsetattr(tty, TCSANOW, &mode);
    }
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
  } else {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(writeEnd, 2);
  }
  if (::chdir(launch.workingDir.c_str()) != 0) ::_exit(126);
  ::execve(launch.binary.c_str(), argv, envp);
  ::_exit(127);
}

}  // namespace

ProgramRun runProgram(const ProgramLaunch& launch) {
  ProgramRun run;
  const std::vector<char*> argv = cStrings(launch.argv);
  const std::vector<char*> envp = cStrings(launch.env);

  int readEnd = -1;
  int writeEnd = -1;
  std::string terminalName;
  if (launch.terminal) {
    readEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readEnd < 0 || ::grantpt(readEnd) != 0 || ::unlockpt(readEnd) != 0) return run;
    terminalName = ::ptsname(readEnd);
  } else {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    readEnd = fds[0];
    writeEnd = fds[1];
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    startChild(launch, argv.data(), envp.data(), writeEnd,
               launch.terminal ? terminalName.c_str() : nullptr);
  }
  if (writeEnd >= 0) ::close(writeEnd);

  // Read until the program closes its end: EOF on a pipe, EIO on a terminal.
  const auto deadline = std::chrono::steady_clock::now() + launch.deadline;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{readEnd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(readEnd);

  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
  return run;
}

}  // namespace ostrel::tests
