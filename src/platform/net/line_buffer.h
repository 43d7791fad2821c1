// Splits the bytes received on a connection into lines: a line ends at a line feed, which is
// dropped together with a carriage return before it. A line may hold at most a fixed number of
// bytes, so that a peer sending an endless line cannot exhaust memory. Not thread-safe: one
// reader feeds and takes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// The pending line holds more than `max` bytes.
struct LineTooLong {
  std::size_t max;
};

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLine) : max_(maxLine) {}

  void append(std::string_view bytes) { data_.append(bytes); }

  // The next whole line; empty when more bytes are needed. A line longer than the limit (its
  // line end not counted) is an error, after which the buffer holds nothing.
  std::expected<std::optional<std::string>, LineTooLong> next();

  // Bytes received and not yet taken as lines.
  std::size_t pending() const { return data_.size() - start_; }

 private:
  std::size_t max_;
  std::string data_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
};

}  // namespace platform::net
