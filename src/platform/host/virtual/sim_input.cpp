#include "platform/host/virtual/sim_input.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <thread>

#include "platform/host/virtual/quiet_thread.h"
#include "platform/io/unique_fd.h"
#include "platform/log/line_budget.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"

namespace platform::host::virt {

struct SimInput::State {
  std::string origin;
  Handler handler;
  io::UniqueFd input;
  io::UniqueFd stop;  // an eventfd: the reader is being destroyed
  std::thread thread;
  log::LineBudget budget;
  std::string line;       // the line being read
  bool overlong = false;  // the line being read has passed kMaxLine: it is dropped

  void warn(std::string_view what, std::string_view text) {
    const log::LineBudget::Verdict v = budget.take(log::LineBudget::Clock::now());
    if (!v.log) return;
    log::Logger logger = log::root();
    if (v.dropped != 0) logger = logger.with({{"dropped", v.dropped}});
    logger.warning(origin + ": " + std::string(what),
                   {{"line", std::string(text.substr(0, kMaxLine))},
                    {"expected", "cw, ccw or press, with an optional count from 1 to 100"}});
  }

  void endOfLine() {
    if (overlong) {
      warn("line too long", line);
    } else if (std::optional<Command> command = parse(line)) {
      handler(*command);
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      warn("line not understood", line);
    }
    line.clear();
    overlong = false;
  }

  void run() {
    ::pthread_setname_np(::pthread_self(), "sim input");
    std::array<char, 512> buf{};
    for (;;) {
      std::array<pollfd, 2> fds = {pollfd{input.get(), POLLIN, 0}, pollfd{stop.get(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      const ssize_t n = ::read(input.get(), buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // The end of a file: what is left of its last line counts.
        if (!line.empty()) endOfLine();
        return;
      }
      for (const char c : std::string_view(buf.data(), static_cast<std::size_t>(n))) {
        if (c == '\n') {
          endOfLine();
        } else if (line.size() < kMaxLine) {
          line += c;
        } else {
          overlong = true;
        }
      }
    }
  }
};

std::optional<SimInput::Command> SimInput::parse(std::string_view line) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto word = [&]() -> std::string_view {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && !isSpace(line[end])) ++end;
    const std::string_view w = line.substr(0, end);
    line.remove_prefix(end);
    return w;
  };
  Command command;
  const std::string_view name = word();
  if (name == "cw") {
    command.kind = Command::Kind::cw;
  } else if (name == "ccw") {
    command.kind = Command::Kind::ccw;
  } else if (name == "press") {
    command.kind = Command::Kind::press;
  } else {
    return std::nullopt;
  }
  if (const std::string_view count = word(); !count.empty()) {
    int n = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (ec != std::errc() || end != count.data() + count.size() || n < 1 || n > kMaxCount) {
      return std::nullopt;
    }
    command.count = n;
  }
  if (!word().empty()) return std::nullopt;
  return command;
}

Result<std::unique_ptr<SimInput>> SimInput::start(const std::string& path, std::string origin,
                                                  Handler handler) {
  auto state = std::make_shared<State>();
  state->origin = std::move(origin);
  state->handler = std::move(handler);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return fail(state->origin + ": " + path + ": " + text::errnoText(errno));
  }
  // A pipe held open for writing as well never reads as ended when its writers go.
  const int mode = S_ISFIFO(st.st_mode) ? O_RDWR : O_RDONLY;
  state->input = io::UniqueFd(::open(path.c_str(), mode | O_CLOEXEC | O_NONBLOCK));
  if (!state->input.valid()) {
    return fail(state->origin + ": open " + path + ": " + text::errnoText(errno));
  }
  state->stop = io::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->stop.valid()) return fail(state->origin + ": eventfd: " + text::errnoText(errno));

  Result<std::thread> reader = startQuietThread([s = state.get()] { s->run(); });
  if (!reader) return fail(Error::wrap(state->origin, reader.error()));
  state->thread = std::move(*reader);
  return std::unique_ptr<SimInput>(new SimInput(std::move(state)));
}

SimInput::~SimInput() {
  const std::uint64_t one = 1;
  while (::write(state_->stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace platform::host::virt
