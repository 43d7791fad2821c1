// One source a Select waits on, behind a common face: a channel's take or put side, a ticker or a
// cancellation token, with the caller's handler. Used only by the Select's own thread, under the
// source's lock where marked *Locked. Internal to Select.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "platform/sync/cancellation_token.h"
#include "platform/sync/chan_state.h"
#include "platform/sync/mutex.h"
#include "platform/sync/ticker.h"
#include "platform/sync/wait_list.h"
#include "platform/sync/waiter.h"

namespace platform::sync {

class SelectCase {
 public:
  virtual ~SelectCase() = default;

  // The lock guarding the source's waiters, or nullptr for a source that has none (a ticker);
  // only a source with waiters is attached while the Select sleeps.
  virtual Mutex* lock() = 0;
  // Finishes the case at once if its source is ready, keeping the outcome for serve().
  virtual bool tryCompleteLocked(Waiter& self, Ticker::TimePoint now) = 0;
  virtual void attachLocked(Waiter& self, int index) = 0;
  virtual void detachLocked() = 0;
  // The ticker whose due time makes the case ready, for a case that the clock alone makes ready.
  virtual Ticker* ticker() { return nullptr; }
  // Hands the outcome to the handler; runs with no lock held.
  virtual void serve() = 0;
};

template <typename T, typename Handler>
class TakeCase final : public SelectCase {
 public:
  TakeCase(std::shared_ptr<ChanState<T>> chan, Handler handler)
      : chan_(std::move(chan)), handler_(std::move(handler)) {}

  Mutex* lock() override { return &chan_->mutex(); }
  bool tryCompleteLocked(Waiter& self, Ticker::TimePoint /*now*/) override {
    node_.waiter = &self;
    return chan_->tryTakeLocked(node_);
  }
  void attachLocked(Waiter& self, int index) override {
    node_.waiter = &self;
    node_.caseIndex = index;
    chan_->attachTakerLocked(node_);
  }
  void detachLocked() override { chan_->detachTakerLocked(node_); }
  void serve() override {
    std::optional<T> item = std::move(node_.item);
    node_.item.reset();
    handler_(std::move(item));
  }

 private:
  std::shared_ptr<ChanState<T>> chan_;
  Handler handler_;
  TakeNode<T> node_;
};

template <typename T, typename Handler>
class PutCase final : public SelectCase {
 public:
  PutCase(std::shared_ptr<ChanState<T>> chan, T& item, Handler handler)
      : chan_(std::move(chan)), handler_(std::move(handler)) {
    node_.item = &item;
  }

  Mutex* lock() override { return &chan_->mutex(); }
  bool tryCompleteLocked(Waiter& self, Ticker::TimePoint /*now*/) override {
    node_.waiter = &self;
    return chan_->tryPutLocked(node_);
  }
  void attachLocked(Waiter& self, int index) override {
    node_.waiter = &self;
    node_.caseIndex = index;
    chan_->attachPutterLocked(node_);
  }
  void detachLocked() override { chan_->detachPutterLocked(node_); }
  void serve() override {
    const bool delivered = node_.delivered;
    node_.delivered = false;
    handler_(delivered);
  }

 private:
  std::shared_ptr<ChanState<T>> chan_;
  Handler handler_;
  PutNode<T> node_;
};

// A ticker has no waiters to join: the Select sleeps until its due time and looks again.
template <typename Handler>
class TickCase final : public SelectCase {
 public:
  TickCase(Ticker& ticker, Handler handler) : ticker_(&ticker), handler_(std::move(handler)) {}

  Mutex* lock() override { return nullptr; }
  bool tryCompleteLocked(Waiter& /*self*/, Ticker::TimePoint now) override {
    tick_ = ticker_->tryTake(now);
    return tick_.has_value();
  }
  void attachLocked(Waiter& /*self*/, int /*index*/) override {}
  void detachLocked() override {}
  Ticker* ticker() override { return ticker_; }
  // Served only after tryCompleteLocked took a tick.
  void serve() override { handler_(*tick_); }  // NOLINT(bugprone-unchecked-optional-access)

 private:
  Ticker* ticker_;
  Handler handler_;
  std::optional<Ticker::TimePoint> tick_;
};

template <typename Handler>
class CancelCase final : public SelectCase {
 public:
  CancelCase(std::shared_ptr<TokenState> token, Handler handler)
      : token_(std::move(token)), handler_(std::move(handler)) {}

  Mutex* lock() override { return &token_->mutex(); }
  bool tryCompleteLocked(Waiter& /*self*/, Ticker::TimePoint /*now*/) override {
    return token_->cancelled();
  }
  void attachLocked(Waiter& self, int index) override {
    node_.waiter = &self;
    node_.caseIndex = index;
    token_->attachLocked(node_);
  }
  void detachLocked() override { token_->detachLocked(node_); }
  void serve() override { handler_(); }

 private:
  std::shared_ptr<TokenState> token_;
  Handler handler_;
  WaitNode node_;
};

}  // namespace platform::sync
