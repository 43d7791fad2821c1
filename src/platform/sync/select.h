// Waits on several sources at once (channels, tickers, a cancellation token) and serves exactly one
// ready source per wait, chosen at random with equal chance when several are ready. Built once and
// waited on in a loop; a wait allocates nothing. Not thread-safe: one thread uses a Select.
//
//   Select loop;
//   loop.onCancel(token, [&] { done = true; });
//   loop.onTick(frames, [&](Ticker::TimePoint due) { drawFrame(due); });
//   loop.onTake(events, [&](std::optional<Event> e) { e ? handle(*e) : lost(); });
//   while (!done) loop.wait();
//
// The Select keeps the channels and the token alive; a ticker and a put's item are borrowed and
// must outlive it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sync/cancellation_token.h"
#include "platform/sync/chan.h"
#include "platform/sync/mutex.h"
#include "platform/sync/select_case.h"
#include "platform/sync/ticker.h"
#include "platform/sync/waiter.h"

namespace platform::sync {

class Select {
 public:
  Select();
  Select(const Select&) = delete;
  Select& operator=(const Select&) = delete;
  ~Select();

  // Each on* call adds a source and returns its index, counted from 0 in the order added.

  // handler(item), or handler(std::nullopt) once the channel is closed and drained.
  template <typename T, typename Handler>
  requires std::invocable<Handler&, std::optional<T>> std::size_t onTake(const Chan<T>& chan,
                                                                         Handler handler) {
    return add(std::make_unique<TakeCase<T, Handler>>(chan.state_, std::move(handler)));
  }

  // Offers `item`, moved out only when the channel takes it; handler(true) then, or
  // handler(false) when the channel is closed. Refill `item` before the next wait.
  template <typename T, typename Handler>
  requires std::invocable<Handler&, bool> std::size_t onPut(const Chan<T>& chan, T& item,
                                                            Handler handler) {
    return add(std::make_unique<PutCase<T, Handler>>(chan.state_, item, std::move(handler)));
  }

  // handler(the time the tick fell due).
  template <typename Handler>
  requires std::invocable<Handler&, Ticker::TimePoint> std::size_t onTick(Ticker& ticker,
                                                                          Handler handler) {
    return add(std::make_unique<TickCase<Handler>>(ticker, std::move(handler)));
  }

  // handler() whenever the token is set; a set token stays ready.
  template <typename Handler>
  requires std::invocable<Handler&> std::size_t onCancel(const CancellationToken& token,
                                                         Handler handler) {
    return add(std::make_unique<CancelCase<Handler>>(token.state_, std::move(handler)));
  }

  // Blocks until a source is ready, runs its handler on this thread and returns its index. Needs
  // at least one source; with only stopped tickers it waits for ever.
  std::size_t wait();

 private:
  std::size_t add(std::unique_ptr<SelectCase> source);
  void shuffleOrder();
  // The earliest due time of the tickers; empty when there are none, or all are stopped.
  std::optional<Ticker::TimePoint> earliestDue() const;
  void sleepUntilClaimed(std::optional<Ticker::TimePoint> deadline);

  std::vector<std::unique_ptr<SelectCase>> cases_;
  // The sources with waiters (channels, tokens) and their indices, attached while the wait sleeps.
  std::vector<std::pair<SelectCase*, int>> listed_;
  // The tickers, whose earliest due time ends the sleep.
  std::vector<Ticker*> tickers_;
  // Each source's ticker, or nullptr: a ticker that is not due is passed over without a call.
  std::vector<Ticker*> tickerOf_;
  // The order in which the next wait looks at the sources, reshuffled every time.
  std::vector<std::size_t> order_;
  // Every source's lock, each once, in address order so that all Selects take them alike.
  std::vector<Mutex*> locks_;
  Waiter waiter_;
  std::uint32_t random_;
};

}  // namespace platform::sync
