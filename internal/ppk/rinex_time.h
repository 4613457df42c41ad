// Times written in RINEX files and in recording names. RINEX epochs are read strictly (the
// solver fails obscurely on times it cannot use); a recording name's local start time counts
// only when it names exactly one instant.
#pragma once

#include <optional>
#include <string_view>

#include "tervik/base/time.h"

namespace korvex::ppk {

// A RINEX date-time text: exactly six whitespace-separated fields, year, month, day, hour and
// minute as integers and the second as a decimal number in [0, 60). With `fourDigitYear` false a
// year 0-99 means 2000-2079 below 80 and 1980-1999 from 80 (RINEX 2). The date must exist;
// years 1900 to the last year a Time holds. UTC, to the nearest nanosecond.
std::optional<tervik::Time> parsePPKEpoch(std::string_view text, bool fourDigitYear);

// The time of a RINEX observation epoch line with event flag 0, 1 or 2 and at least one
// satellite: flag in column 29 (RINEX 2) or 32 (RINEX 3, where the line starts with ">"), the
// satellite count in the three columns after it, the time in columns 1-28 or 2-31.
std::optional<tervik::Time> ppkObservationEpoch(std::string_view line, bool rinex3);

// The start of a recording as its file name (extension dropped) says: the first run of exactly
// 10 (yyMMddhhmm) or 12 (yyMMddhhmmss) digits that is a valid local time (years 1969-2068),
// converted to UTC. A local time that falls into a daylight-saving gap (never shown by the clock)
// or overlap (shown twice) is no valid time.
std::optional<tervik::Time> recordingStartTime(std::string_view fileName);

// A solution time as rnx2rtkp writes it: `date` yyyy/mm/dd and `time` hh:mm:ss with an optional
// decimal fraction of the second, every part in digits; UTC.
std::optional<tervik::Time> parseSolutionTime(std::string_view date, std::string_view time);

// Days in `month` (1-12) of `year` (Gregorian).
int daysInMonth(int year, int month);

}  // namespace korvex::ppk
