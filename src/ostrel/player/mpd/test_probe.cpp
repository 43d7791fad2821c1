#include "ostrel/player/mpd/test_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/log/log.h"
#include "platform/sync/select.h"
#include "platform/sync/ticker.h"

namespace ostrel::player::mpd::testing {

EventPtr nextEvent(const platform::sync::Chan<EventPtr>& events, std::chrono::milliseconds limit) {
  platform::sync::Ticker deadline(limit);
  EventPtr taken;
  platform::sync::Select wait;
  wait.onTake(events, [&taken](std::optional<EventPtr> event) {
    if (event) taken = std::move(*event);
  });
  wait.onTick(deadline, [](platform::sync::Ticker::TimePoint) {});
  wait.wait();
  return taken;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string kindOf(const Event& event) {
  const std::string text = event.String();
  return text.substr(0, text.find(' '));
}

LogCapture::LogCapture() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-log-XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  path_ = pattern;
  platform::log::Output output = platform::log::standardOutput();
  output.fd = fd_;
  output.terminal = false;
  platform::log::setOutput(std::move(output));
  platform::log::setLevel(platform::log::Level::trace);
}

LogCapture::~LogCapture() {
  platform::log::setOutput(platform::log::standardOutput());
  platform::log::setLevel(platform::log::Level::info);
  // The player's threads are gone by now (players are destroyed before the capture), so
  // nothing writes to the file any more.
  ::close(fd_);
  ::unlink(path_.c_str());
}

std::string LogCapture::text() const {
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> lines;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LogCapture::matching(std::initializer_list<std::string_view> parts) const {
  std::vector<std::string> found;
  for (std::string& line : lines()) {
    bool all = true;
    for (const std::string_view part : parts) all = all && line.find(part) != std::string::npos;
    if (all) found.push_back(std::move(line));
  }
  return found;
}

bool LogCapture::waitFor(std::initializer_list<std::string_view> parts, std::size_t count,
                         std::chrono::milliseconds limit) const {
  return waitUntil([&] { return matching(parts).size() >= count; }, limit);
}

}  // namespace ostrel::player::mpd::testing
