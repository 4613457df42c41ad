/*
 * Reads times from RINEX epoch fields, observation epoch lines, rnx2rtkp solution columns and
 * recording file names. Field text goes through splitFields and the strict number parsers, then a
 * calendar range check built on daysInMonth, and only then into tervik::Time::Date as UTC.
 * Recording names differ: their digits are a local clock reading. uniqueLocalTime turns that
 * reading into an instant with mktime and localtime_r, so the result depends on the process's time
 * zone.
 */
#include "internal/ppk/rinex_time.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_text.h"

namespace korvex::ppk {
namespace {

// The one instant the local civil time names; none in a gap or an overlap.
std::optional<tervik::Time> uniqueLocalTime(int year, int month, int day, int hour, int minute,
                                            int second) {
  // The reading is tried once as standard time and once as daylight time. A try keeps its instant
  // only if converting that instant back gives the same fields, and two different kept instants
  // mean the reading is ambiguous.
  std::optional<time_t> found;
  for (int dst : {0, 1}) {
    struct tm want {};
    want.tm_year = year - 1900;
    want.tm_mon = month - 1;
    want.tm_mday = day;
    want.tm_hour = hour;
    want.tm_min = minute;
    want.tm_sec = second;
    want.tm_isdst = dst;
    struct tm probe = want;
    const time_t t = ::mktime(&probe);
    struct tm back {};
    if (::localtime_r(&t, &back) == nullptr) continue;
    if (back.tm_year != want.tm_year || back.tm_mon != want.tm_mon ||
        back.tm_mday != want.tm_mday || back.tm_hour != hour || back.tm_min != minute ||
        back.tm_sec != second) {
      continue;  // normalised away: not a time the clock shows with this offset
    }
    if (found && *found != t) return std::nullopt;  // shown twice
    found = t;
  }
  // Neither try round-tripped, as for a reading inside the hour skipped on a spring-forward night.
  if (!found) return std::nullopt;
  // Whole seconds only, because a file name carries no fraction of a second.
  return tervik::Time::FromUnixNano(static_cast<std::int64_t>(*found) * 1'000'000'000);
}

}  // namespace

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 gives February 29 days, 1900 gives 28 and 2000 gives 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` indexes the table directly. Every caller here tests month 1 to 12 before calling,
  // relying on short-circuit order.
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<tervik::Time> parsePPKEpoch(std::string_view text, bool fourDigitYear) {
  const auto f = splitFields(text);
  // Exactly six fields. A missing second, or an extra field such as a trailing event flag, rejects
  // the text.
  if (f.size() != 6) return std::nullopt;
  std::int64_t v[5];
  for (int i = 0; i < 5; ++i) {
    auto n = parseDecimalInt(f[static_cast<std::size_t>(i)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  auto second = parseDecimal(f[5]);
  // 60.0 is refused, so a leap second cannot be read, and neither can a negative second.
  if (!second || *second < 0 || *second >= 60) return std::nullopt;
  std::int64_t year = v[0];
  // "24" becomes 2024, "79" becomes 2079 and "99" becomes 1999. With four-digit years a written
  // "24" stays year 24 and then fails the 1900 lower bound.
  if (!fourDigitYear && year >= 0 && year <= 99) year += year < 80 ? 2000 : 1900;
  const auto [month, day, hour, minute] = std::tuple(v[1], v[2], v[3], v[4]);
  if (year < 1900 || year > tervik::Time::kLastWholeYear || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(static_cast<int>(year), static_cast<int>(month)) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59) {
    return std::nullopt;
  }
  // The second goes in as rounded nanoseconds: 59.5 gives 59,500,000,000 and 0.0000001 gives 100.
  return tervik::Time::Date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                            static_cast<int>(hour), static_cast<int>(minute), 0,
                            std::llround(*second * 1e9));
}

std::optional<tervik::Time> parseSolutionTime(std::string_view date, std::string_view time) {
  auto digitsAt = [](std::string_view s, std::size_t at, std::size_t n) {
    return at + n <= s.size() && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at),
                                             s.begin() + static_cast<std::ptrdiff_t>(at + n),
                                             [](char c) { return c >= '0' && c <= '9'; });
  };
  // Fixed widths only, so "2024/6/24" is refused because its length is not 10.
  if (date.size() != 10 || !digitsAt(date, 0, 4) || date[4] != '/' || !digitsAt(date, 5, 2) ||
      date[7] != '/' || !digitsAt(date, 8, 2)) {
    return std::nullopt;
  }
  if (time.size() < 8 || !digitsAt(time, 0, 2) || time[2] != ':' || !digitsAt(time, 3, 2) ||
      time[5] != ':' || !digitsAt(time, 6, 2)) {
    return std::nullopt;
  }
  std::int64_t nanos = 0;
  if (time.size() > 8) {
    // "08:20:00." passes the digit scan with zero digits and is then refused by parseDecimal.
    // "08:20:00.5e1" fails the scan because of the "e".
    if (time[8] != '.' || !digitsAt(time, 9, time.size() - 9)) return std::nullopt;
    auto fraction = parseDecimal(time.substr(8));
    if (!fraction) return std::nullopt;
    // ".250" is parsed with its point and gives 250,000,000 ns.
    nanos = std::llround(*fraction * 1e9);
  }
  // Every part was already checked to be ASCII digits, so these conversions only ever see digit
  // runs, and no part can be negative.
  const int year = digitsValue(date.substr(0, 4)), month = digitsValue(date.substr(5, 2));
  const int day = digitsValue(date.substr(8, 2)), hour = digitsValue(time.substr(0, 2));
  const int minute = digitsValue(time.substr(3, 2)), second = digitsValue(time.substr(6, 2));
  // The lower year bound is the first whole year a Time holds, not 1900 as in parsePPKEpoch.
  if (year < tervik::Time::kFirstWholeYear || year > tervik::Time::kLastWholeYear || month < 1 ||
      month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  return tervik::Time::Date(year, month, day, hour, minute, second, nanos);
}

std::optional<tervik::Time> ppkObservationEpoch(std::string_view line, bool rinex3) {
  // The flag offset is 0-based. For "> 2024 06 24 08 20  0.0000000  0 57", index 31 holds '0' and
  // indexes 32 to 34 hold " 57".
  const std::size_t flagAt = rinex3 ? 31 : 28;
  if (rinex3 && !line.starts_with('>')) return std::nullopt;
  // The flag and all three count columns must be present, so a RINEX 2 line that ends at its flag
  // is refused.
  if (line.size() < flagAt + 4) return std::nullopt;
  const char flag = line[flagAt];
  if (flag != '0' && flag != '1' && flag != '2') return std::nullopt;
  const auto count = splitFields(line.substr(flagAt + 1, 3));
  if (count.size() != 1) return std::nullopt;
  auto satellites = parseDecimalInt(count[0]);
  // A count of zero is refused. Anything after the three count columns, such as a RINEX 2
  // satellite list or a clock offset, is ignored.
  if (!satellites || *satellites < 1) return std::nullopt;
  // RINEX 3 writes four-digit years and drops the leading ">". RINEX 2 writes two-digit years and
  // is read from column 1.
  return parsePPKEpoch(rinex3 ? line.substr(1, 30) : line.substr(0, 28), rinex3);
}

std::optional<tervik::Time> recordingStartTime(std::string_view fileName) {
  // Runs are tried in order, and one that fails the calendar or local-time check gives way to the
  // next. For "gap_240331023000_2401051030.log" the second run supplies the time.
  for (std::string_view run : digitRuns(withoutExtension(fileName))) {
    if (run.size() != 10 && run.size() != 12) continue;
    const int year = fileNameYear(digitsValue(run.substr(0, 2)));
    const int month = digitsValue(run.substr(2, 2));
    const int day = digitsValue(run.substr(4, 2));
    const int hour = digitsValue(run.substr(6, 2));
    const int minute = digitsValue(run.substr(8, 2));
    // A 10-digit run has no seconds and counts as second 0.
    const int second = run.size() == 12 ? digitsValue(run.substr(10, 2)) : 0;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
      continue;
    }
    if (auto t = uniqueLocalTime(year, month, day, hour, minute, second)) return t;
  }
  return std::nullopt;
}

}  // namespace korvex::ppk
