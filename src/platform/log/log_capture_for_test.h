// Captures the process logger's lines at the most detailed level, without their time stamps,
// for the life of the object; puts the standard output and level back afterwards.
// Single-threaded: the logger is process-wide.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/text/time.h"

namespace platform::log::testing {

class LogCapture {
 public:
  LogCapture() : fd_(::memfd_create("log", 0)) {
    platform::log::setOutput({fd_, false, [] { return platform::text::Time(); }});
    platform::log::setLevel(platform::log::Level::trace);
  }
  ~LogCapture() {
    platform::log::setOutput(platform::log::standardOutput());
    platform::log::setLevel(platform::log::Level::info);
    ::close(fd_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line written so far, as "level=... msg=... key=value ...".
  std::vector<std::string> lines() const {
    std::string all;
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd_, buf, sizeof buf, at)) > 0; at += n) {
      all.append(buf, static_cast<std::size_t>(n));
    }
    all.erase(all.find_last_of('\n') + 1);  // a line still being written is left out
    std::vector<std::string> out;
    std::istringstream in(all);
    const std::string stamp = "time=\"0001-01-01T00:00:00Z\" ";
    for (std::string line; std::getline(in, line);) {
      out.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : line);
    }
    return out;
  }

  // The lines whose text contains `part`.
  std::vector<std::string> lines(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace platform::log::testing
