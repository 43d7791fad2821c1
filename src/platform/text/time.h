// A point in time as events and tracks carry it: a wall-clock reading with the zone it was
// read in, plus (for times taken from the clock) a monotonic reading since the process began.
// Immutable value type; thread-safe.
//
//   Time t = Time::now();
//   t.text();      // "2026-12-15 21:32:20.5 +0100 CET m=+3.000000021"
//   Time().text(); // "0001-01-01 00:00:00 +0000 UTC", the zero time of an undated track
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::text {

// Time elapsed on the monotonic clock since the process began (since this module was
// initialised, which happens before main).
std::chrono::nanoseconds sinceProcessStart();

// A zone as a wall-clock reading was taken in: its abbreviation ("CET", "UTC"; may be empty)
// and its offset east of UTC.
struct Zone {
  std::string name;
  std::int32_t offsetSeconds = 0;
};

class Time {
 public:
  // The zero time: 0001-01-01 00:00:00 UTC, without a monotonic reading.
  Time() = default;

  // The system clock now, in the local zone, with a monotonic reading.
  static Time now();

  // Midnight UTC of a calendar date; std::nullopt when there is no such date (2019-02-30).
  static std::optional<Time> utcDate(int year, unsigned month, unsigned day);

  // Any reading, mostly for tests: seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
  static Time fromUnix(std::int64_t seconds, std::int32_t nanoseconds, Zone zone,
                       std::optional<std::chrono::nanoseconds> monotonic = std::nullopt);

  bool isZero() const { return seconds_ == kZeroSeconds && nanoseconds_ == 0; }
  std::int64_t unixSeconds() const { return seconds_; }
  std::int32_t nanoseconds() const { return nanoseconds_; }
  const Zone& zone() const { return zone_; }
  // The monotonic reading since the process began, when the time came from the clock.
  std::optional<std::chrono::nanoseconds> monotonic() const { return monotonic_; }

  // Time text: "2006-01-02 15:04:05.999999999 -0700 MST m=+0.000000000": the fraction in
  // up to nine digits without trailing zeros, the zone offset (and, for a zone without a name,
  // the offset again in its place), then the monotonic reading in seconds when there is one.
  std::string text() const;

  // RFC 3339 without fractions, as log lines stamp themselves: "2006-01-02T15:04:05Z" in UTC,
  // "2006-01-02T15:04:05+01:00" elsewhere.
  std::string rfc3339() const;

 private:
  // 0001-01-01 00:00:00 UTC in seconds since 1970-01-01.
  static constexpr std::int64_t kZeroSeconds = -62135596800;

  std::int64_t seconds_ = kZeroSeconds;
  std::int32_t nanoseconds_ = 0;
  Zone zone_{"UTC", 0};
  std::optional<std::chrono::nanoseconds> monotonic_;
};

}  // namespace platform::text
