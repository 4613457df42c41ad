/*
 * Stores a Time as nanoseconds since the Unix epoch plus an optional steady-clock reading. It
 * converts between that count and proleptic Gregorian dates with day-count arithmetic that uses
 * floor division throughout, so instants before 1970 land in the right second and day. Sub and
 * compare use the monotonic readings only when both operands carry one. Civil breaks a time down
 * using detail::localOffset, and FormatRFC3339Nano prints those fields. A cursor-based parser
 * reads RFC 3339 back through Time::Date.
 */
#include "tervik/base/time.h"

#include <fmt/format.h>

#include <ctime>

namespace tervik {
namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity, where C++ division truncates toward zero. For -1 / 1000000000,
// plain division gives 0 but this gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The remainder takes the sign of b, so floorMod(-1, 1000000000) is 999999999.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Treats March as the first month so the leap day ends the year; January and February count in
  // the previous year.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years. Tracing 1970-01-01 gives era 4 and doe 135080, so
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: shifts to a March-based era, finds the year of the era, the day of the
// year and the month, then moves January and February into the following calendar year.
void civilFromDays(std::int64_t z, CivilTime& c) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2));
}

bool isLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1..12, because it indexes the table directly.
int daysIn(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
  // Tests for overflow before subtracting. A negative b can only push past INT64_MAX, and any
  // other b only below INT64_MIN. For example, INT64_MAX minus -10 returns INT64_MAX.
  if (b < 0 ? a > INT64_MAX + b : a < INT64_MIN + b) return b < 0 ? INT64_MAX : INT64_MIN;
  return a - b;
}

}  // namespace

// The wall reading can jump when the system clock is set; the steady reading, used by Sub and
// compare, cannot.
Time Time::Now() {
  Time t;
  t.wall_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  t.mono_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  t.hasMono_ = true;
  return t;
}

Time Time::FromUnixNano(std::int64_t ns) {
  Time t;
  t.wall_ = ns;
  return t;
}

Time Time::Date(int year, int month, int day, int hour, int minute, int second,
                std::int64_t nanosecond) {
  // Uses a zero-based month so floor division carries it into the year. Month 13 gives year+1 with
  // m = 0 (January), and month 0 gives the previous December.
  std::int64_t m = month - 1;
  const std::int64_t y = year + floorDiv(m, 12);
  m = floorMod(m, 12);
  // Nanoseconds outside 0..999999999 carry into seconds: -1 gives one second fewer and 999999999
  // ns.
  std::int64_t sec = floorDiv(nanosecond, kNanosPerSecond) + second;
  const std::int64_t ns = floorMod(nanosecond, kNanosPerSecond);
  // The day is an offset from the first of the month, so day 0 is the last day of the previous
  // month.
  const std::int64_t days = daysFromCivil(y, static_cast<int>(m) + 1, 1) + day - 1;
  sec += days * kSecondsPerDay + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60;
  // The product fits in 64 bits only for years in kFirstWholeYear..kLastWholeYear.
  return FromUnixNano(sec * kNanosPerSecond + ns);
}

// Rounds down, so -1 ns falls in second -1, not second 0.
std::int64_t Time::Unix() const { return floorDiv(wall_, kNanosPerSecond); }

int Time::Nanosecond() const { return static_cast<int>(floorMod(wall_, kNanosPerSecond)); }

Time Time::StripMonotonic() const {
  Time t = *this;
  t.hasMono_ = false;
  t.mono_ = 0;
  return t;
}

Duration Time::Sub(const Time& u) const {
  // Saturates instead of wrapping when the difference exceeds the int64 range.
  if (hasMono_ && u.hasMono_) return Duration(saturatingSub(mono_, u.mono_));
  return Duration(saturatingSub(wall_, u.wall_));
}

Time Time::Add(Duration d) const {
  // Keeps the INT64_MIN sentinel from turning into an ordinary instant.
  if (IsZero()) return *this;
  Time t = *this;
  t.wall_ += d.count();
  t.mono_ += d.count();
  return t;
}

int Time::compare(const Time& u) const {
  // Both sides must come from the same clock, so the monotonic reading is used only when both have
  // one.
  const std::int64_t a = hasMono_ && u.hasMono_ ? mono_ : wall_;
  const std::int64_t b = hasMono_ && u.hasMono_ ? u.mono_ : u.wall_;
  return a < b ? -1 : (a > b ? 1 : 0);
}

Duration Since(const Time& t) { return Time::Now().Sub(t); }

CivilTime Civil(const Time& t, bool utc) {
  CivilTime c;
  const std::int64_t unix = t.Unix();
  // Asks for the offset at this very second, so a zone whose offset changes during the year gets
  // the offset in force at t.
  c.offsetSeconds = utc ? 0 : detail::localOffset(unix);
  const std::int64_t sec = unix + c.offsetSeconds;
  // Floor division keeps secOfDay within 0..86399 for instants before 1970 as well.
  const std::int64_t days = floorDiv(sec, kSecondsPerDay);
  const std::int64_t secOfDay = sec - days * kSecondsPerDay;
  civilFromDays(days, c);
  c.hour = static_cast<int>(secOfDay / 3600);
  c.minute = static_cast<int>(secOfDay / 60 % 60);
  c.second = static_cast<int>(secOfDay % 60);
  c.nanosecond = t.Nanosecond();
  c.weekday = static_cast<int>(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  // The day numbers of the date and of January 1 of its year differ by yearDay - 1.
  c.yearDay = static_cast<int>(days - daysFromCivil(c.year, 1, 1) + 1);
  return c;
}

std::string FormatRFC3339Nano(const Time& t, bool utc) {
  const CivilTime c = Civil(t, utc);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day,
                                c.hour, c.minute, c.second);
  if (c.nanosecond != 0) {
    std::string frac = fmt::format("{:09d}", c.nanosecond);
    // Drops trailing zeros: 100000000 prints as nine digits and shrinks to "1", giving ".1".
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  // Any zero offset prints as Z, including a local zone that happens to be UTC.
  if (c.offsetSeconds == 0) {
    out += 'Z';
  } else {
    // Prints the absolute value so the hour and minute fields are never negative; any seconds in
    // the offset are dropped.
    const int off = c.offsetSeconds < 0 ? -c.offsetSeconds : c.offsetSeconds;
    out +=
        fmt::format("{}{:02d}:{:02d}", c.offsetSeconds < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  }
  return out;
}

namespace {

// Appears only in error texts, as the layout name that Go prints.
constexpr std::string_view kRFC3339Layout = "2006-01-02T15:04:05Z07:00";

// Moves rest_ forward through the fixed RFC 3339 fields. Each helper records in elem_ the layout
// element it was reading, so fail() can report the unread text and the element that did not match.
class rfc3339Parser {
 public:
  explicit rfc3339Parser(std::string_view value) : value_(value), rest_(value) {}

  Result<Time> parse() {
    int year, month, day, hour, minute, second, offset = 0;
    std::int64_t nanos = 0;
    if (!number(4, "2006", year) || !literal("-") || !number(2, "01", month)) return fail();
    // Each range is checked right after its field, so the first bad field in reading order is the
    // one reported.
    if (month < 1 || month > 12) return outOfRange("month");
    if (!literal("-") || !number(2, "02", day) || !literal("T")) return fail();
    if (!number(2, "15", hour)) return fail();
    if (hour > 23) return outOfRange("hour");
    if (!literal(":") || !number(2, "04", minute)) return fail();
    if (minute > 59) return outOfRange("minute");
    if (!literal(":") || !number(2, "05", second)) return fail();
    if (second > 59) return outOfRange("second");
    // A fraction is taken only when a digit follows the point; a bare '.' is left for zone() to
    // reject.
    if (rest_.size() >= 2 && rest_[0] == '.' && isDigit(rest_[1])) {
      std::size_t n = 1;
      std::int64_t scale = kNanosPerSecond;
      for (; n < rest_.size() && isDigit(rest_[n]); ++n) {
        // Digits after the ninth are consumed but ignored, because scale reaches 1 at the ninth.
        // So ".1234567891" gives 123456789 ns.
        if (scale > 1) {
          scale /= 10;
          nanos += (rest_[n] - '0') * scale;
        }
      }
      rest_.remove_prefix(n);
    }
    if (!zone(offset)) return fail();
    if (!rest_.empty()) {
      return Fail(Error::New("parsing time " + detail::TimeQuote(value_) +
                             ": extra text: " + detail::TimeQuote(rest_)));
    }
    // The day is checked last, once year and month are known, so February 29 passes only in leap
    // years.
    if (day < 1 || day > daysIn(month, year)) return outOfRange("day");
    const Time utc = Time::Date(year, month, day, hour, minute, second, nanos);
    // Date reads the fields as UTC, and subtracting the offset gives the instant: 15:04:05-07:00
    // becomes 22:04:05Z.
    return utc.Add(std::chrono::seconds(-offset));
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Reads exactly `width` digits. On failure rest_ is left as it was, so the error text shows the
  // unread input.
  bool number(std::size_t width, std::string_view elem, int& out) {
    elem_ = elem;
    if (rest_.size() < width) return false;
    out = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (!isDigit(rest_[i])) return false;
      out = out * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(width);
    return true;
  }

  bool literal(std::string_view lit) {
    elem_ = lit;
    if (rest_.substr(0, lit.size()) != lit) return false;
    rest_.remove_prefix(lit.size());
    return true;
  }

  bool zone(int& offset) {
    elem_ = "Z07:00";
    if (!rest_.empty() && rest_[0] == 'Z') {
      rest_.remove_prefix(1);
      return true;
    }
    // Requires the full ±hh:mm shape first, so indices 1..5 are within rest_.
    if (rest_.size() < 6 || (rest_[0] != '+' && rest_[0] != '-') || rest_[3] != ':' ||
        !isDigit(rest_[1]) || !isDigit(rest_[2]) || !isDigit(rest_[4]) || !isDigit(rest_[5])) {
      return false;
    }
    const int hh = (rest_[1] - '0') * 10 + (rest_[2] - '0');
    const int mm = (rest_[4] - '0') * 10 + (rest_[5] - '0');
    if (hh > 23 || mm > 59) return false;
    // Gives seconds east of UTC: -07:00 becomes -25200.
    offset = (hh * 60 + mm) * 60 * (rest_[0] == '-' ? -1 : 1);
    rest_.remove_prefix(6);
    return true;
  }

  std::unexpected<Error> fail() const {
    return Fail(Error::New("parsing time " + detail::TimeQuote(value_) + " as " +
                           detail::TimeQuote(kRFC3339Layout) + ": cannot parse " +
                           detail::TimeQuote(rest_) + " as " + detail::TimeQuote(elem_)));
  }

  std::unexpected<Error> outOfRange(std::string_view what) const {
    return Fail(Error::New(
        fmt::format("parsing time {}: {} out of range", detail::TimeQuote(value_), what)));
  }

  std::string_view value_;
  std::string_view rest_;
  std::string_view elem_;
};

}  // namespace

Result<Time> ParseRFC3339(std::string_view s) { return rfc3339Parser(s).parse(); }

std::string FormatStrftime(const Time& t, const char* pattern, bool utc) {
  std::tm tm{};
  // Returns an empty string when the C library cannot break the time down.
  if (!detail::breakDown(t.Unix(), utc, tm)) return {};
  std::string out(64, '\0');
  // Starts at 64 bytes and quadruples the buffer on each retry, for at most eight tries.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::size_t n = std::strftime(out.data(), out.size(), pattern, &tm);
    // strftime reports 0 both for "did not fit" and for an empty result; the size cap ends it.
    if (n > 0 || pattern[0] == '\0') {
      out.resize(n);
      return out;
    }
    out.resize(out.size() * 4);
  }
  return {};
}

}  // namespace tervik
