#include "platform/sync/select.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <functional>
#include <span>

namespace platform::sync {
namespace {

// Holds a set of locks, taken in the given (address) order; they can be given back and taken
// again, and whatever is still held is given back on the way out.
class HeldLocks {
 public:
  explicit HeldLocks(std::span<Mutex* const> locks) : locks_(locks) { lock(); }
  ~HeldLocks() {
    if (held_) unlock();
  }
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;

  void lock() {
    for (Mutex* m : locks_) m->lock();
    held_ = true;
  }
  void unlock() {
    held_ = false;
    for (auto it = locks_.rbegin(); it != locks_.rend(); ++it) (*it)->unlock();
  }

 private:
  std::span<Mutex* const> locks_;
  bool held_ = false;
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

}  // namespace

Select::Select() : random_(seedFor(this)) {}

Select::~Select() = default;

std::size_t Select::add(std::unique_ptr<SelectCase> source) {
  if (Mutex* lock = source->lock(); lock != nullptr) {
    if (std::find(locks_.begin(), locks_.end(), lock) == locks_.end()) {
      locks_.insert(std::upper_bound(locks_.begin(), locks_.end(), lock, std::less<>()), lock);
    }
    listed_.emplace_back(source.get(), static_cast<int>(cases_.size()));
  }
  Ticker* ticker = source->ticker();
  if (ticker != nullptr) tickers_.push_back(ticker);
  tickerOf_.push_back(ticker);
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
  // With every source locked, nothing can claim the waiter before it is attached, and a source
  // that turns ready after a look finds it attached.
  HeldLocks held(locks_);
  // One order for every look of this wait: none of the sources was ready at an earlier look,
  // and the first ready one in a random order is still any of them with equal chance.
  shuffleOrder();
  for (;;) {
    // No source holds an entry of the waiter here: none was attached yet, or all were detached.
    waiter_.reset();
    const Ticker::TimePoint now = Ticker::now();
    for (const std::size_t i : order_) {
      if (const Ticker* ticker = tickerOf_[i]; ticker != nullptr && !ticker->dueBy(now)) continue;
      if (cases_[i]->tryCompleteLocked(waiter_, now)) {
        held.unlock();
        cases_[i]->serve();
        return i;
      }
    }
    for (const auto& [source, index] : listed_) source->attachLocked(waiter_, index);
    held.unlock();

    sleepUntilClaimed(earliestDue());

    held.lock();
    for (const auto& listed : listed_) listed.first->detachLocked();
    const int claimed = waiter_.claimedCase();
    if (claimed >= 0) {
      held.unlock();
      const auto index = static_cast<std::size_t>(claimed);
      cases_[index]->serve();
      return index;
    }
    // A ticker fell due: look at every source again, still holding their locks, so that it
    // competes fairly with the others.
  }
}

std::optional<Ticker::TimePoint> Select::earliestDue() const {
  std::optional<Ticker::TimePoint> earliest;
  for (const Ticker* ticker : tickers_) {
    const std::optional<Ticker::TimePoint> due = ticker->nextDue();
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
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
