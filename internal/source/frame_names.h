// How offline datasets and file scans name a frame: its protocol ("RTCM", "BXF", "NMEA") and its
// message (the RTCM message number, the NMEA sentence's checked five-letter type such as "GPGGA",
// otherwise the frame's ID as "0x01C2").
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

}  // namespace korvex::source
