#include "platform/net/line_buffer.h"

namespace platform::net {
namespace {

// Taken lines are dropped from the front of the buffer only once this many bytes have gathered
// there, so that a burst of short lines is not copied over and over.
constexpr std::size_t kCompactAfter = std::size_t{64} * 1024;

}  // namespace

std::expected<std::optional<std::string>, LineTooLong> LineBuffer::next() {
  const std::size_t end = data_.find('\n', start_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = data_.size() - start_;
    // One byte more than the limit may still be the carriage return of a line that fits.
    if (scanned_ > max_ + 1) {
      std::string().swap(data_);
      start_ = scanned_ = 0;
      return std::unexpected(LineTooLong{max_});
    }
    return std::nullopt;
  }
  std::size_t length = end - start_;
  if (length > 0 && data_[end - 1] == '\r') --length;
  if (length > max_) {
    std::string().swap(data_);
    start_ = scanned_ = 0;
    return std::unexpected(LineTooLong{max_});
  }
  std::string line = data_.substr(start_, length);
  start_ = end + 1;
  scanned_ = 0;
  if (start_ == data_.size()) {
    data_.clear();
    start_ = 0;
    // A rare long line should not pin its memory for the life of the connection.
    if (data_.capacity() > kCompactAfter) data_.shrink_to_fit();
  } else if (start_ >= kCompactAfter) {
    data_.erase(0, start_);
    start_ = 0;
  }
  return line;
}

}  // namespace platform::net
