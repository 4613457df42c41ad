// UTC times of positions: GGA times of day placed on one continuous seconds scale for plotting,
// and full UTC date-times for the live position, built from the dates that RMC and ZDA sentences
// carry and the times of day that GGA sentences carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tervik/base/time.h"
#include "tervik/protocol/nmea/sentence.h"

namespace korvex::source {

// Turns GGA times of day into seconds since 00:00 UTC of the first position's day, continuous
// across midnight. Equal times are accepted; times going backwards are refused.
class UTCClock {
 public:
  // Places `timeText` (hhmmss with an optional fraction) on the scale. Nothing when the text is
  // not a valid time of day or lies before the previous time (which then stays the last one).
  std::optional<double> Next(std::string_view timeText);

 private:
  double last_ = 0;
  bool initialized_ = false;
};

// Seconds since midnight of an hhmmss[.sss] text; nothing when it is not a number, negative,
// infinite, or its hours, minutes or seconds are out of range.
std::optional<double> TimeOfDay(std::string_view text);

// The date an RMC (field 8, ddmmyy) or ZDA (fields 3, 2, 1: year, month, day) sentence carries, at
// midnight UTC; zero when the sentence has none or it does not read as a date.
tervik::Time ReceiverDate(const tervik::nmea::NMEASentence& sentence);

// The sentence's date combined with its first field as time of day, in UTC; zero when either is
// missing or unreadable.
tervik::Time ReadPositionDate(const tervik::nmea::NMEASentence& sentence);

// The anchor's date with `timeText` as time of day, moved by a day when that lands more than 12 h
// from the anchor (nearest day). Zero when the anchor is zero or the text is not a time of day.
tervik::Time PositionUTC(const tervik::Time& anchor, std::string_view timeText);

// "hh:mm:ss.cc", preceded by "yy-mm-dd " when `date` is not zero; `timeText` unchanged when it is
// not a time of day.
std::string UTCText(std::string_view timeText, const tervik::Time& date);

}  // namespace korvex::source
