#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ostrel::tests {
namespace {

using Clock = std::chrono::steady_clock;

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
  // The test runner may have blocked or ignored signals; the program starts as from a shell.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGINT, SIG_DFL);
  if (::chdir(launch.workingDir.c_str()) != 0) ::_exit(126);
  ::execve(launch.binary.c_str(), argv, envp);
  ::_exit(127);
}

}  // namespace

std::unique_ptr<RunningProgram> RunningProgram::start(const ProgramLaunch& launch, int columns,
                                                      int rows) {
  const std::vector<char*> argv = cStrings(launch.argv);
  const std::vector<char*> envp = cStrings(launch.env);

  platform::io::UniqueFd readEnd;
  platform::io::UniqueFd writeEnd;
  std::string terminalName;
  if (launch.terminal) {
    readEnd = platform::io::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!readEnd.valid() || ::grantpt(readEnd.get()) != 0 || ::unlockpt(readEnd.get()) != 0) {
      return nullptr;
    }
    terminalName = ::ptsname(readEnd.get());
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(readEnd.get(), TIOCSWINSZ, &size);
  } else {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    readEnd = platform::io::UniqueFd(fds[0]);
    writeEnd = platform::io::UniqueFd(fds[1]);
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    startChild(launch, argv.data(), envp.data(), writeEnd.get(),
               launch.terminal ? terminalName.c_str() : nullptr);
  }
  writeEnd.reset();  // the child's copy is the only writer left
  if (pid < 0) return nullptr;
  return std::unique_ptr<RunningProgram>(new RunningProgram(pid, std::move(readEnd)));
}

RunningProgram::RunningProgram(pid_t pid, platform::io::UniqueFd readEnd)
    : pid_(pid), readEnd_(std::move(readEnd)), reader_([this] { readOutput(); }) {}

RunningProgram::~RunningProgram() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  reader_.join();
}

void RunningProgram::readOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex_);
    if (n <= 0) {  // end of file on a pipe, EIO on a terminal whose last writer has gone
      closed_ = true;
      grew_.notify_all();
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    grew_.notify_all();
  }
}

std::string RunningProgram::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

bool RunningProgram::waitForOutput(const std::function<bool(std::string_view)>& ready,
                                   std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  const auto until = Clock::now() + deadline;
  for (;;) {
    if (ready(output_)) return true;
    if (closed_) return false;
    if (grew_.wait_until(lock, until) == std::cv_status::timeout) return ready(output_);
  }
}

bool RunningProgram::waitForText(std::string_view text, std::chrono::milliseconds deadline) const {
  return waitForOutput([text](std::string_view out) { return out.find(text) != out.npos; },
                       deadline);
}

void RunningProgram::signal(int signal) const {
  if (!status_) ::kill(pid_, signal);
}

void RunningProgram::resize(int columns, int rows) const {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(readEnd_.get(), TIOCSWINSZ, &size);
}

std::optional<int> RunningProgram::waitForExit(std::chrono::milliseconds deadline) {
  if (status_) return status_;
  const auto until = Clock::now() + deadline;
  for (;;) {
    int wstatus = 0;
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
      // The output is complete once the reader has seen its end.
      std::unique_lock lock(mutex_);
      grew_.wait_until(lock, until, [this] { return closed_; });
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void passTestEnvironment(std::vector<std::string>& env) {
  for (const char* pass : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(pass)) env.push_back(pass + ("=" + std::string(value)));
  }
}

ProgramRun runProgram(const ProgramLaunch& launch) {
  ProgramRun run;
  const std::unique_ptr<RunningProgram> program = RunningProgram::start(launch);
  if (!program) return run;
  std::optional<int> status = program->waitForExit(launch.deadline);
  if (!status) {
    run.timedOut = true;
    program->signal(SIGKILL);
    status = program->waitForExit(std::chrono::seconds(30));
  }
  run.status = status.value_or(-1);
  run.output = program->output();
  return run;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ostrel::tests
