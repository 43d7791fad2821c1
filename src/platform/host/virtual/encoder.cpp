#include "platform/host/virtual/encoder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>

#include "platform/io/unique_fd.h"
#include "platform/log/log.h"
#include "platform/text/errno_text.h"

namespace platform::host::virt {

// One watch's edges, shared by the watch and the encoder.
struct Encoder::Queue {
  std::vector<int> lines;
  io::UniqueFd ready;         // an eventfd: readable while edges wait
  std::mutex mutex;           // guards `edges`
  std::deque<Edge> edges;     // guarded by mutex
  std::vector<Level> levels;  // as the watch began
};

namespace {

class VirtualEdgeWatch final : public EdgeWatch {
 public:
  explicit VirtualEdgeWatch(std::shared_ptr<Encoder::Queue> queue) : queue_(std::move(queue)) {}

  Result<std::vector<Level>> Levels() override { return queue_->levels; }

  Result<bool> Wait(std::vector<Edge>& edges, const net::Canceller& stop) override {
    for (;;) {
      if (stop.cancelled()) return false;
      std::array<pollfd, 2> fds = {pollfd{queue_->ready.get(), POLLIN, 0},
                                   pollfd{stop.fd(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
        return fail("virtual GPIO: wait for edges: " + text::errnoText(errno));
      }
      if (stop.cancelled()) return false;
      std::uint64_t count = 0;
      (void)::read(queue_->ready.get(), &count, sizeof count);
      const std::lock_guard lock(queue_->mutex);
      if (queue_->edges.empty()) continue;
      const auto n = static_cast<std::ptrdiff_t>(std::min(queue_->edges.size(), kMaxEdges));
      edges.insert(edges.end(), queue_->edges.begin(), queue_->edges.begin() + n);
      queue_->edges.erase(queue_->edges.begin(), queue_->edges.begin() + n);
      // What is left makes the next wait return at once.
      if (!queue_->edges.empty()) {
        const std::uint64_t one = 1;
        (void)::write(queue_->ready.get(), &one, sizeof one);
      }
      return true;
    }
  }

 private:
  std::shared_ptr<Encoder::Queue> queue_;
};

}  // namespace

Result<std::unique_ptr<EdgeWatch>> Encoder::watch(const std::vector<int>& lines,
                                                  const std::string& names) {
  auto queue = std::make_shared<Queue>();
  queue->lines = lines;
  queue->ready = io::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!queue->ready.valid()) return fail("virtual GPIO: eventfd: " + text::errnoText(errno));
  std::function<void()> listener;
  {
    const std::lock_guard lock(mutex_);
    for (const int line : lines) {
      if (line < 0 || line >= static_cast<int>(levels_.size())) {
        return fail("virtual GPIO: no line " + std::to_string(line));
      }
      queue->levels.push_back(levels_[static_cast<std::size_t>(line)]);
    }
    std::erase_if(watches_, [](const std::weak_ptr<Queue>& w) { return w.expired(); });
    watches_.push_back(queue);
    requests_.push_back(lines);
    listener = listener_;
  }
  log::root().debug("virtual GPIO lines requested as inputs", {{"lines", names}});
  if (listener) listener();
  return std::make_unique<VirtualEdgeWatch>(std::move(queue));
}

std::chrono::nanoseconds Encoder::stampLocked(std::chrono::milliseconds after) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::chrono::nanoseconds clock =
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  // Edges of one gesture lie `after` apart, and never before those already made.
  lastStamp_ = std::max(clock, lastStamp_ + after);
  return lastStamp_;
}

void Encoder::changeLocked(int line, Level level, std::chrono::milliseconds after) {
  levels_[static_cast<std::size_t>(line)] = level;
  const std::chrono::nanoseconds at = stampLocked(after);
  for (const std::weak_ptr<Queue>& w : watches_) {
    const std::shared_ptr<Queue> queue = w.lock();
    if (!queue) continue;
    const auto held = std::find(queue->lines.begin(), queue->lines.end(), line);
    if (held == queue->lines.end()) continue;
    {
      const std::lock_guard lock(queue->mutex);
      if (queue->edges.size() >= kQueuedEdges) queue->edges.pop_front();
      queue->edges.push_back({static_cast<std::size_t>(held - queue->lines.begin()), level, at});
    }
    const std::uint64_t one = 1;
    (void)::write(queue->ready.get(), &one, sizeof one);
  }
}

void Encoder::turn(int detents) {
  const std::lock_guard lock(mutex_);
  const int first = detents > 0 ? kChannelA : kChannelB;
  const int second = detents > 0 ? kChannelB : kChannelA;
  for (int i = 0; i < std::abs(detents); ++i) {
    changeLocked(first, Level::Low, kEdgeGap);
    changeLocked(second, Level::Low, kEdgeGap);
    changeLocked(first, Level::High, kEdgeGap);
    changeLocked(second, Level::High, kEdgeGap);
  }
}

void Encoder::press(int times) {
  const std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) {
    changeLocked(kSwitch, Level::Low, kPressLength);
    changeLocked(kSwitch, Level::High, kPressLength);
  }
}

bool Encoder::watched(int line) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(watches_.begin(), watches_.end(), [line](const std::weak_ptr<Queue>& w) {
    const std::shared_ptr<Queue> queue = w.lock();
    return queue && std::find(queue->lines.begin(), queue->lines.end(), line) != queue->lines.end();
  });
}

std::vector<std::vector<int>> Encoder::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void Encoder::setWatchListener(std::function<void()> listener) {
  const std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace platform::host::virt
