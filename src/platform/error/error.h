// Error values with a cause chain and an identity, returned beside results instead of thrown.
//
//   Error sentinel = Error::sentinel("player not registered");
//   Error e = Error::wrap("host setup failed", sentinel);   // "host setup failed: player ..."
//   bool found = is(e, sentinel);                              // true: found along the chain
//
// Copies of an Error share one immutable node, and identity is that node: two errors made
// separately with the same text are different errors. Thread-safe: nodes never change.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace platform {

// Every function that returns an Error by value is thereby one whose result must be looked at;
// dropping one on purpose takes a visible `(void)` and a word on why.
class [[nodiscard]] Error {
 public:
  // A new error with its own identity.
  explicit Error(std::string message);

  // A new error carrying a typed detail record (e.g. the name that was not found), so that
  // callers can recover it with `as<T>()`.
  template <typename T>
  static Error with(std::string message, T detail) {
    return Error(std::make_shared<const Node>(
        Node{std::move(message), std::any(std::move(detail)), nullptr}));
  }

  // An error meant to be compared by identity; the same as the constructor, named for intent.
  static Error sentinel(std::string message) { return Error(std::move(message)); }

  // "context: cause", keeping the cause reachable for `is` and `as`.
  static Error wrap(std::string_view context, const Error& cause);

  const std::string& message() const { return node_->message; }

  // The wrapped error, or nullptr at the end of the chain.
  const Error* cause() const { return node_->cause.get(); }

  // True when both are the very same error (not merely the same text).
  bool same(const Error& other) const { return node_ == other.node_; }

  // The first detail of type T along the chain, or nullptr.
  template <typename T>
  const T* as() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (const T* d = std::any_cast<T>(&e->node_->detail)) return d;
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string message;
    std::any detail;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

// True when target is err itself or any error along err's cause chain.
bool is(const Error& err, const Error& target);

template <typename T>
using Result = std::expected<T, Error>;

// The result of an operation that yields no value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error err) {
  return std::unexpected(std::move(err));
}

}  // namespace platform
