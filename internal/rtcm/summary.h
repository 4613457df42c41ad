// The one-line summary of a decoded RTCM message: "RTCM <number>(<length>): [<epoch> ]<body>",
// with the sync flag of MSM and SSR records appended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/rtcm/decode.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm::detail {

// Where "now" sits for a message: UTC seconds since Sunday 00:00 and since midnight.
struct ReferenceTime {
  double weekSeconds = 0;
  double daySeconds = 0;
};

// The reference of a message: its Timestamp, or the current time when that is zero.
ReferenceTime referenceTimeOf(const tervik::rtcm::RTCMMessage& msg);

// The summary line of `msg` with the record decoded from it (none when decoding gave none).
std::string updateSummaryFromDecoded(const tervik::rtcm::RTCMMessage& msg, const DecodedRecord* record);

// Appends updateSummaryFromDecoded(msg, record) to `out`.
void appendSummary(std::string& out, const tervik::rtcm::RTCMMessage& msg, const DecodedRecord* record);

// GetMessageTypeDescription for the numbers that have a description; empty for the others.
std::string_view messageTypeDescription(int type);

// The epoch of a record as hh:mm:ss.cc, or nothing for kinds without an epoch in the summary.
std::optional<std::string> decodedTimeText(const DecodedRecord& record, const ReferenceTime& ref);

// The MSM header epoch in the day of `ref`: BeiDou moved by 14 s to GPS time, GLONASS time of day
// to UTC + 18 s, times of week and day unwrapped around the reference.
std::string formatMSMEpoch(const MSMHeader& header, const ReferenceTime& ref);

// std::fmod(x, period) for a period of whole multiples of 128 s up to a week (a day, a week), to
// the bit, with neither a division nor a library call for 0 < x < 2^52: the summary reduces an
// epoch once per message, on the way to its text.
double wholePeriodModulo(double x, double period);

// seconds mod one day (floored, so -5 is 23:59:55) as "%02d:%02d:%02d.%02d", hundredths rounded with carries.
std::string formatFromSecondsFloat(double seconds);

}  // namespace korvex::rtcm::detail
