// How offline datasets and file scans name a frame: its protocol ("RTCM", "BXF", "NMEA") and its
// message (the RTCM message number, the NMEA sentence's checked five-letter type such as "GPGGA",
// otherwise the frame's ID as "0x01C2"), and a rejected frame candidate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tervik/receiver/decoder.h"

namespace korvex::source {

std::string_view FrameProtocolName(tervik::receiver::Protocol protocol);

// `nmeaType`: the checked sentence type of an NMEA frame, when it has one.
std::string FrameMessageName(const tervik::receiver::Frame& frame,
                             std::optional<std::string_view> nmeaType);

// A rejected frame candidate is named by its protocol's number ("1" for NMEA) and this message.
inline constexpr std::string_view kRejectedFrameMessage = "Rejected frame candidate";
std::string RejectedFrameProtocol(tervik::receiver::Protocol protocol);

}  // namespace korvex::source
