/*
 * Converts a GPS time to UTC by subtracting the leap seconds in force at that moment, found by
 * searching the leap-second table from its newest entry.
 */
#include "internal/ppk/gps_time.h"

#include <array>
#include <chrono>

namespace korvex::ppk {
namespace {

struct leapDate {
  int year, month;
};

// The UTC days at whose start one more second separated GPS time from UTC.
constexpr std::array<leapDate, 18> kLeapSeconds{{
    {1981, 7},
    {1982, 7},
    {1983, 7},
    {1985, 7},
    {1988, 1},
    {1990, 1},
    {1991, 1},
    {1992, 7},
    {1993, 7},
    {1994, 7},
    {1996, 1},
    {1997, 7},
    {1999, 1},
    {2006, 1},
    {2009, 1},
    {2012, 7},
    {2015, 7},
    {2017, 1},
}};

}  // namespace

tervik::Time gpsEpochUTC(const tervik::Time& t) {
  for (std::size_t i = kLeapSeconds.size(); i-- > 0;) {
    const auto n = static_cast<int>(i + 1);
    const tervik::Time shifted = t.Add(-std::chrono::seconds(n));
    const tervik::Time since =
        tervik::Time::Date(kLeapSeconds[i].year, kLeapSeconds[i].month, 1, 0, 0, 0, 0);
    // The shifted, already-UTC time is what gets compared, so 2017-01-01 00:00:18 GPS gives
    // 2017-01-01 00:00:00 UTC with all 18 seconds applied.
    if (!shifted.Before(since)) return shifted;
  }
  return t;
}

}  // namespace korvex::ppk
