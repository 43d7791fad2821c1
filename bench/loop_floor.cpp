// The floor under the daemon's main loop: the same two tickers, the frame ticker at 15 frames
// a second and the 25 ms measuring ticker, served by one thread that does nothing else, on
// timerfd and epoll. What this costs, any loop with these ticks costs; bench/compare sets it
// beside ostrel-sim. Runs until interrupted, then prints how many ticks it served.
//
// Usage: loop_floor [frames-per-second]      (default 15)
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMeasuringInterval = 25'000'000;

int periodicTimer(std::int64_t intervalNs) {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd < 0) return -1;
  itimerspec spec{};
  spec.it_interval.tv_sec = static_cast<time_t>(intervalNs / kSecond);
  spec.it_interval.tv_nsec = static_cast<long>(intervalNs % kSecond);
  spec.it_value = spec.it_interval;  // the first tick one interval after the start
  if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int64_t monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Takes a timer's expirations; like the daemon's tickers, missed ones count as one tick.
bool drained(int fd) {
  std::uint64_t expirations = 0;
  return ::read(fd, &expirations, sizeof expirations) == sizeof expirations;
}

}  // namespace

int main(int argc, char** argv) {
  const long fps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 15;
  if (fps <= 0) {
    std::fprintf(stderr, "usage: %s [frames-per-second]\n", argv[0]);
    return 2;
  }

  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &interrupt, nullptr);
  const int signals = ::signalfd(-1, &interrupt, SFD_CLOEXEC);
  const int frame = periodicTimer(kSecond / fps);
  const int measuring = periodicTimer(kMeasuringInterval);
  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  if (signals < 0 || frame < 0 || measuring < 0 || poller < 0) {
    std::perror("loop_floor");
    return 1;
  }
  for (const int fd : {signals, frame, measuring}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) != 0) {
      std::perror("loop_floor: epoll_ctl");
      return 1;
    }
  }

  std::uint64_t frames = 0;      // frame ticks since the last report
  std::uint64_t frameTicks = 0;  // all of them
  std::uint64_t measuringTicks = 0;
  std::uint64_t reports = 0;
  std::int64_t lastReport = -1;  // none yet: the first measuring tick reports
  for (bool running = true; running;) {
    epoll_event events[3];
    const int ready = ::epoll_wait(poller, events, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("loop_floor: epoll_wait");
      return 1;
    }
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == signals) {
        running = false;
      } else if (fd == frame && drained(frame)) {
        ++frames;
        ++frameTicks;
      } else if (fd == measuring && drained(measuring)) {
        ++measuringTicks;
        const std::int64_t now = monotonicNow();
        if (lastReport < 0 || now - lastReport > kSecond) {
          ++reports;  // where the daemon logs "frame rate"
          lastReport = now;
          frames = 0;
        }
      }
    }
  }
  std::printf("frame ticks %llu, measuring ticks %llu, reports %llu\n",
              static_cast<unsigned long long>(frameTicks),
              static_cast<unsigned long long>(measuringTicks),
              static_cast<unsigned long long>(reports));
  return 0;
}
