#include "platform/sync/select.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <functional>
#include <span>

namespace platform::sync {
namespace {

// Holds a set of locks at once; they are taken in the given (address) order.
class AllLocked {
 public:
  explicit AllLocked(std::span<std::mutex* const> locks) : locks_(locks) {
    for (std::mutex* m : locks_) m->lock();
  }
  ~AllLocked() {
    for (auto it = locks_.rbegin(); it != locks_.rend(); ++it) (*it)->unlock();
  }
  AllLocked(const AllLocked&) = delete;
  AllLocked& operator=(const AllLocked&) = delete;

 private:
  std::span<std::mutex* const> locks_;
};

// Fairness needs no strong randomness, only different sequences for different Selects.
std::uint32_t seedFor(const void* select) {
  static std::atomic<std::uint32_t> made{0};
  auto x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= reinterpret_cast<std::uintptr_t>(select);
  x += 0x9E3779B97F4A7C15ULL * (made.fetch_add(1, std::memory_order_relaxed) + 1ULL);
  // splitmix64's finaliser spreads every input bit over the whole word.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  const auto seed = static_cast<std::uint32_t>(x);
  return seed != 0 ? seed : 1;  // xorshift stays at zero once there
}

std::optional<Ticker::TimePoint> earlier(std::optional<Ticker::TimePoint> a,
                                         std::optional<Ticker::TimePoint> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

Select::Select() : random_(seedFor(this)) {}

Select::~Select() = default;

std::size_t Select::add(std::unique_ptr<SelectCase> source) {
  if (std::mutex* lock = source->lock();
      lock != nullptr && std::find(locks_.begin(), locks_.end(), lock) == locks_.end()) {
    locks_.insert(std::upper_bound(locks_.begin(), locks_.end(), lock, std::less<>()), lock);
  }
  cases_.push_back(std::move(source));
  order_.push_back(order_.size());
  return cases_.size() - 1;
}

void Select::shuffleOrder() {
  // Fisher-Yates with xorshift32; the multiply-shift maps a draw onto [0, i] without division.
  for (std::size_t i = order_.size(); i > 1; --i) {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    const auto j = static_cast<std::size_t>((std::uint64_t{random_} * i) >> 32);
    std::swap(order_[i - 1], order_[j]);
  }
}

std::size_t Select::wait() {
  assert(!cases_.empty() && "a select needs at least one source");
  for (;;) {
    waiter_.reset();
    shuffleOrder();
    std::optional<std::size_t> ready;
    std::optional<Ticker::TimePoint> deadline;
    {
      // With every source locked, nothing can claim the waiter before it is attached, and a
      // source that turns ready after this look will find it attached.
      const AllLocked held(locks_);
      const Ticker::TimePoint now = Ticker::Clock::now();
      for (const std::size_t i : order_) {
        if (cases_[i]->tryCompleteLocked(waiter_, now)) {
          ready = i;
          break;
        }
      }
      if (!ready) {
        for (std::size_t i = 0; i < cases_.size(); ++i) {
          cases_[i]->attachLocked(waiter_, static_cast<int>(i));
          deadline = earlier(deadline, cases_[i]->deadline());
        }
      }
    }
    if (ready) {
      cases_[*ready]->serve();
      return *ready;
    }

    sleepUntilClaimed(deadline);
    {
      const AllLocked held(locks_);
      for (const auto& source : cases_) source->detachLocked();
    }
    const int claimed = waiter_.claimedCase();
    if (claimed >= 0) {
      const auto index = static_cast<std::size_t>(claimed);
      cases_[index]->serve();
      return index;
    }
    // A ticker fell due: look at every source again so that it competes fairly with the others.
  }
}

void Select::sleepUntilClaimed(std::optional<Ticker::TimePoint> deadline) {
  if (!deadline) {
    waiter_.waitDone();
    return;
  }
  if (waiter_.waitDoneUntil(*deadline)) return;
  // A source that claimed the wait just before the deadline is still completing it.
  if (!waiter_.claim(Waiter::kTimedOut)) waiter_.waitDone();
}

}  // namespace platform::sync
