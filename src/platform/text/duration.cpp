#include "platform/text/duration.h"

#include <cstdint>
#include <string_view>

namespace platform::text {
namespace {

// Text is built backwards from the unit at the end, so each step prepends.
class ReverseText {
 public:
  void put(char c) { buf_[--start_] = c; }
  void put(std::string_view s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) put(*it);
  }
  void putInt(std::uint64_t v) {
    do {
      put(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v != 0);
  }
  // Writes v mod 10^prec as a fraction (".25") without trailing zeros, or nothing when it is
  // zero, and returns v / 10^prec.
  std::uint64_t putFraction(std::uint64_t v, int prec) {
    bool printing = false;
    for (int i = 0; i < prec; ++i) {
      const std::uint64_t digit = v % 10;
      printing = printing || digit != 0;
      if (printing) put(static_cast<char>('0' + digit));
      v /= 10;
    }
    if (printing) put('.');
    return v;
  }
  std::string text() const { return std::string(buf_ + start_, sizeof buf_ - start_); }

 private:
  char buf_[32] = {};
  std::size_t start_ = sizeof buf_;
};

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;

}  // namespace

std::string durationText(std::chrono::nanoseconds d) {
  const std::int64_t n = d.count();
  // Negating in unsigned arithmetic keeps the most negative duration exact.
  std::uint64_t u = static_cast<std::uint64_t>(n);
  if (n < 0) u = 0 - u;

  ReverseText out;
  if (u == 0) return "0s";
  out.put('s');
  if (u < kSecond) {
    int prec = 0;
    if (u < kMicrosecond) {
      out.put('n');
    } else if (u < kMillisecond) {
      prec = 3;
      out.put("µ");
    } else {
      prec = 6;
      out.put('m');
    }
    out.putInt(out.putFraction(u, prec));
  } else {
    const std::uint64_t seconds = out.putFraction(u, 9);
    out.putInt(seconds % 60);
    const std::uint64_t minutes = seconds / 60;
    if (minutes > 0) {
      out.put('m');
      out.putInt(minutes % 60);
      const std::uint64_t hours = minutes / 60;
      if (hours > 0) {
        out.put('h');
        out.putInt(hours);
      }
    }
  }
  if (n < 0) out.put('-');
  return out.text();
}

}  // namespace platform::text
