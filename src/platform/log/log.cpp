#include "platform/log/log.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

#include "platform/log/line.h"

namespace platform::log {
namespace {

constinit std::atomic<int> gLevel{static_cast<int>(Level::info)};

// Guards the output and serialises writes, so that a line longer than a pipe's atomic write
// still lands whole between other threads' lines.
constinit std::mutex gWriteMutex;
constinit std::atomic<void (*)()> gFatalHook{nullptr};

// Never destroyed: threads that outlive main may still log while the process ends.
Output& output() {
  static Output* const out = new Output(standardOutput());
  return *out;
}

// Writes all of `line`, going on after interruptions and partial writes. A line that cannot
// be written is lost: there is nowhere left to report it.
void writeAll(int fd, std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr std::size_t kFewFields = 16;

// The fixed fields followed by the call's, sorted byte-wise by key, the later of two equal
// keys winning.
std::vector<Field> merge(const std::vector<Field>& fixed, Fields fields) {
  std::vector<Field> all;
  all.reserve(fixed.size() + fields.size());
  all.insert(all.end(), fixed.begin(), fixed.end());
  all.insert(all.end(), fields.begin(), fields.end());
  const auto byKey = [](const Field& a, const Field& b) { return a.key < b.key; };
  if (all.size() <= kFewFields) {
    // A handful of fields, as the program's lines have: sorted in place, each moved behind the
    // last one of no greater key (stable), without std::stable_sort's buffer.
    for (auto it = all.begin(); it != all.end(); ++it) {
      std::rotate(std::upper_bound(all.begin(), it, *it, byKey), it, std::next(it));
    }
  } else {
    std::stable_sort(all.begin(), all.end(), byKey);
  }
  // Keep the last of each run of equal keys.
  auto kept = all.begin();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (std::next(it) != all.end() && std::next(it)->key == it->key) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  all.erase(kept, all.end());
  return all;
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::panic:
      return "panic";
    case Level::fatal:
      return "fatal";
    case Level::error:
      return "error";
    case Level::warning:
      return "warning";
    case Level::info:
      return "info";
    case Level::debug:
      return "debug";
    case Level::trace:
      return "trace";
  }
  return "unknown";
}

Logger Logger::with(std::string key, std::string_view value) const {
  return with({Field(std::move(key), value)});
}

Logger Logger::with(Fields fields) const {
  Logger child;
  child.fixed_ = merge(fixed_, fields);
  return child;
}

void Logger::write(Level level, std::string_view msg, Fields fields) const {
  if (level != Level::fatal && !enabled(level)) return;
  const std::vector<Field> all = merge(fixed_, fields);

  const std::lock_guard lock(gWriteMutex);
  const Output& out = output();
  const text::Time now = out.clock();
  const std::string line =
      out.terminal ? terminalLine(now.monotonic().value_or(std::chrono::nanoseconds(0)) /
                                      std::chrono::seconds(1),
                                  level, msg, all)
                   : plainLine(now, level, msg, all);
  writeAll(out.fd, line);
}

void Logger::fatal(std::string_view msg, Fields fields) const {
  write(Level::fatal, msg, fields);
  if (void (*hook)() = gFatalHook.load()) hook();
  // No teardown: other threads may hold resources that destructors would fight over.
  ::_exit(1);
}

const Logger& root() {
  static const Logger* const logger = new Logger();
  return *logger;
}

void setFatalHook(void (*hook)()) {
  gFatalHook.store(hook);
}

void setLevel(Level level) {
  gLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

Level level() {
  return static_cast<Level>(gLevel.load(std::memory_order_relaxed));
}

bool enabled(Level l) {
  return static_cast<int>(l) <= gLevel.load(std::memory_order_relaxed);
}

Output standardOutput() {
  return Output{2, ::isatty(2) == 1, &text::Time::now};
}

void setOutput(Output out) {
  const std::lock_guard lock(gWriteMutex);
  output() = std::move(out);
}

}  // namespace platform::log
