#include "platform/text/time.h"

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform::text {
namespace {

using std::chrono::steady_clock;

steady_clock::time_point processStart() noexcept {
  static const steady_clock::time_point start = steady_clock::now();
  return start;
}

// Reading the start point while the program initialises pins it before main runs, so
// readings are counted from (nearly) the real beginning of the process.
[[maybe_unused]] const steady_clock::time_point kPinnedStart = processStart();

// The calendar fields of a wall-clock reading in its own zone.
struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

Civil civilOf(std::int64_t unixSeconds, std::int32_t offsetSeconds) {
  using namespace std::chrono;
  const std::int64_t local = unixSeconds + offsetSeconds;
  std::int64_t days = local / 86400;
  std::int64_t secondOfDay = local % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const auto sod = static_cast<unsigned>(secondOfDay);
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          sod / 3600,
          sod / 60 % 60,
          sod % 60};
}

// Appends v in decimal with at least `width` digits.
void appendPadded(std::string& out, std::uint64_t v, int width) {
  char digits[20];
  int n = 0;
  // In 32 bits once the value fits: a 32-bit processor divides those by ten in a multiplication,
  // 64-bit ones in a call into the compiler's runtime for every digit.
  while (v > std::numeric_limits<std::uint32_t>::max()) {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  auto rest = static_cast<std::uint32_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

void appendDateTime(std::string& out, const Civil& c, char separator) {
  if (c.year < 0) out += '-';
  appendPadded(out, static_cast<std::uint64_t>(std::abs(c.year)), 4);
  out += '-';
  appendPadded(out, c.month, 2);
  out += '-';
  appendPadded(out, c.day, 2);
  out += separator;
  appendPadded(out, c.hour, 2);
  out += ':';
  appendPadded(out, c.minute, 2);
  out += ':';
  appendPadded(out, c.second, 2);
}

// "+0100"-style when `colon` is false, "+01:00" when true; seconds of the offset are dropped.
void appendOffset(std::string& out, std::int32_t offsetSeconds, bool colon) {
  std::int32_t minutes = offsetSeconds / 60;
  out += minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  appendPadded(out, static_cast<std::uint64_t>(minutes / 60), 2);
  if (colon) out += ':';
  appendPadded(out, static_cast<std::uint64_t>(minutes % 60), 2);
}

}  // namespace

std::chrono::nanoseconds sinceProcessStart() {
  return steady_clock::now() - processStart();
}

Time Time::now() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const std::chrono::nanoseconds mono = sinceProcessStart();
  tm local{};
  localtime_r(&wall.tv_sec, &local);
  return fromUnix(wall.tv_sec, static_cast<std::int32_t>(wall.tv_nsec),
                  Zone{local.tm_zone != nullptr ? local.tm_zone : "",
                       static_cast<std::int32_t>(local.tm_gmtoff)},
                  mono);
}

std::optional<Time> Time::utcDate(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                            std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  const std::int64_t days = sys_days{date}.time_since_epoch().count();
  return fromUnix(days * 86400, 0, Zone{"UTC", 0});
}

Time Time::fromUnix(std::int64_t seconds, std::int32_t nanoseconds, Zone zone,
                    std::optional<std::chrono::nanoseconds> monotonic) {
  Time t;
  t.seconds_ = seconds;
  t.nanoseconds_ = nanoseconds;
  t.zone_ = std::move(zone);
  t.monotonic_ = monotonic;
  return t;
}

std::string Time::text() const {
  std::string out;
  appendDateTime(out, civilOf(seconds_, zone_.offsetSeconds), ' ');

  if (nanoseconds_ != 0) {
    std::string fraction;
    appendPadded(fraction, static_cast<std::uint64_t>(nanoseconds_), 9);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }

  out += ' ';
  appendOffset(out, zone_.offsetSeconds, false);
  out += ' ';
  if (zone_.name.empty()) {
    appendOffset(out, zone_.offsetSeconds, false);
  } else {
    out += zone_.name;
  }

  if (monotonic_) {
    const std::int64_t m = monotonic_->count();
    std::uint64_t u = static_cast<std::uint64_t>(m);
    if (m < 0) u = 0 - u;
    out += " m=";
    out += m < 0 ? '-' : '+';
    appendPadded(out, u / 1'000'000'000, 1);
    out += '.';
    appendPadded(out, u % 1'000'000'000, 9);
  }
  return out;
}

std::string Time::rfc3339() const {
  std::string out;
  appendDateTime(out, civilOf(seconds_, zone_.offsetSeconds), 'T');
  if (zone_.offsetSeconds == 0) {
    out += 'Z';
  } else {
    appendOffset(out, zone_.offsetSeconds, true);
  }
  return out;
}

}  // namespace platform::text
