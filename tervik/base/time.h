// Points in time as the system records them: a wall-clock reading (ns since the Unix epoch) plus,
// for times taken from this process's clock, a monotonic reading used for measuring intervals
// (Go's time.Time with its monotonic clock reading). A default-constructed Time is zero, meaning
// "unknown".
//
// Text forms: RFC 3339 with up to nine fraction digits (Go's time.RFC3339Nano) in UTC or local
// time, and parsing of RFC 3339. Local time comes from the C library's time zone (localtime_r).
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"

namespace tervik {

class Time {
 public:
  // The zero Time ("unknown"). It sorts before every other Time.
  Time() = default;

  // The current wall-clock and monotonic readings.
  static Time Now();

  // The time `ns` nanoseconds after the Unix epoch, without a monotonic reading.
  static Time FromUnixNano(std::int64_t ns);

  // The UTC calendar time year-month-day hour:minute:second + nanosecond, without a monotonic
  // reading. Out-of-range fields are normalised (month 13 is January of the next year), as
  // Go's time.Date does.
  static Time Date(int year, int month, int day, int hour, int minute, int second,
                   std::int64_t nanosecond);

  // The calendar years a Time holds whole (nanoseconds since 1970 in 64 bits). Date overflows
  // outside them, so a date from outside input is checked against them first.
  static constexpr int kFirstWholeYear = 1678;
  static constexpr int kLastWholeYear = 2261;

  // True for the zero Time.
  bool IsZero() const { return wall_ == kZeroWall; }

  // Nanoseconds since the Unix epoch; INT64_MIN for the zero Time.
  std::int64_t UnixNano() const { return wall_; }

  // Whole seconds since the Unix epoch (rounded down) and the nanoseconds within that second.
  std::int64_t Unix() const;
  int Nanosecond() const;

  // Whether the Time carries a monotonic reading (only Times from Now() and Times derived
  // from them with Add do).
  bool HasMonotonic() const { return hasMono_; }

  // The monotonic reading; meaningful only when HasMonotonic().
  std::chrono::steady_clock::time_point Monotonic() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mono_));
  }

  // The same instant without the monotonic reading (for times that are stored or compared with
  // times from elsewhere).
  Time StripMonotonic() const;

  // t - u. Uses the monotonic readings when both have one, so wall-clock steps do not affect
  // the result; otherwise the wall-clock readings. Saturates at the Duration limits.
  Duration Sub(const Time& u) const;

  // t + d, on both readings. The zero Time stays zero.
  Time Add(Duration d) const;

  // Comparison of instants: by monotonic readings when both have one, else by wall clock.
  bool Before(const Time& u) const { return compare(u) < 0; }
  bool After(const Time& u) const { return compare(u) > 0; }
  bool Equal(const Time& u) const { return compare(u) == 0; }
  friend bool operator==(const Time& a, const Time& b) { return a.Equal(b); }
  friend std::weak_ordering operator<=>(const Time& a, const Time& b) {
    return a.compare(b) <=> 0;
  }

 private:
  static constexpr std::int64_t kZeroWall = INT64_MIN;
  int compare(const Time& u) const;

  std::int64_t wall_ = kZeroWall;
  std::int64_t mono_ = 0;
  bool hasMono_ = false;
};

// How much time has passed since `t` (Now().Sub(t)).
Duration Since(const Time& t);

// A Time broken into calendar fields in some zone.
struct CivilTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int nanosecond = 0;
  int weekday = 0;        // 0 = Sunday
  int yearDay = 0;        // 1..366
  int offsetSeconds = 0;  // zone offset east of UTC
};

// The calendar fields of `t` in UTC, or in local time when `utc` is false.
CivilTime Civil(const Time& t, bool utc);

// Go's t.Format(time.RFC3339Nano): "2006-01-02T15:04:05.999999999Z07:00" with trailing fraction
// zeros (and the point) dropped, "Z" when the offset is zero. In UTC, or local time when `utc`
// is false.
std::string FormatRFC3339Nano(const Time& t, bool utc);

// Go's time.Parse(time.RFC3339, s) (which also takes a fraction of up to nine digits, or more,
// truncated): "2006-01-02T15:04:05[.frac](Z|±hh:mm)". The result has no monotonic reading.
// Errors are Go's ParseError texts, e.g.
//   parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006"
Result<Time> ParseRFC3339(std::string_view s);

// strftime(3) of `t` in UTC or local time, for display texts whose layout is fixed by the caller
// (e.g. "%Y-%m-%d %H:%M:%S"). Numeric conversions only are locale-independent.
std::string FormatStrftime(const Time& t, const char* pattern, bool utc);

namespace detail {

// The C library's side of local time (time_posix.cpp, time_win.cpp): Unix second `sec` broken
// down in UTC or in the local zone (false when the library cannot), and the local zone's offset
// east of UTC at that second, in seconds (0 when unknown).
bool breakDown(std::int64_t sec, bool utc, std::tm& out);
int localOffset(std::int64_t sec);

}  // namespace detail
}  // namespace tervik
