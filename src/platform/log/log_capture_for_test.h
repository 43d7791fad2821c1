// The one log capture of the tests: points the process logger at a memory file of its own, with
// every time stamp at the zero time, for the life of the object, and puts the standard output
// and the level back when it goes, also when an assertion ends the test early.
//
//   const platform::log::testing::LogCapture log;
//   doSomething();
//   EXPECT_EQ(log.lines(), (std::vector<std::string>{R"(level=debug msg="done" type=x)"}));
//
// One capture at a time: the logger is process-wide. Other threads may log while the test's
// thread reads; the reading calls are for that one thread.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/text/time.h"

namespace platform::log::testing {

class LogCapture {
 public:
  // Captures lines up to `level`: every line unless a test wants the default level's.
  explicit LogCapture(Level upTo = Level::trace)
      : file_(::memfd_create("log", MFD_CLOEXEC)), previous_(level()) {
    setOutput({file_.get(), false, [] { return text::Time(); }});
    setLevel(upTo);
  }
  ~LogCapture() {
    setOutput(standardOutput());
    setLevel(previous_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written since the start or the last forget(), time stamps included.
  std::string text() const {
    std::string all;
    char buf[4096];
    off_t at = from_;
    for (ssize_t n; (n = ::pread(file_.get(), buf, sizeof buf, at)) > 0; at += n) {
      all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
  }

  // The whole lines of text() without their zero time stamp: "level=... msg=... key=value".
  std::vector<std::string> lines() const {
    std::string all = text();
    all.erase(all.find_last_of('\n') + 1);  // a line still being written is left out
    std::vector<std::string> out;
    std::istringstream in(all);
    const std::string stamp = "time=\"0001-01-01T00:00:00Z\" ";
    for (std::string line; std::getline(in, line);) {
      out.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : line);
    }
    return out;
  }

  // The lines that hold `part`.
  std::vector<std::string> lines(std::string_view part) const { return matching({part}); }

  // The lines that hold every one of `parts`.
  std::vector<std::string> matching(std::initializer_list<std::string_view> parts) const {
    std::vector<std::string> found;
    for (std::string& line : lines()) {
      bool all = true;
      for (const std::string_view part : parts) all = all && line.find(part) != std::string::npos;
      if (all) found.push_back(std::move(line));
    }
    return found;
  }

  // Waits until at least `count` lines hold every one of `parts`; false when `limit` passed.
  bool waitFor(std::initializer_list<std::string_view> parts, std::size_t count,
               std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (matching(parts).size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Later reads leave out what has been written so far.
  void forget() { from_ = ::lseek(file_.get(), 0, SEEK_END); }

 private:
  io::UniqueFd file_;
  Level previous_;
  off_t from_ = 0;
};

}  // namespace platform::log::testing
