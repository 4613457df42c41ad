// The session's one-line log texts for RTCM messages and ALS frames (the NMEA line is the
// sentence itself).
//
// MSM4-MSM7 messages are described from their light parse: station, constellation, level,
// satellite and cell counts, signal names and the raw epoch. Other RTCM messages are named by
// number and length until the field-level message decoder describes them; ALS frames by their
// identifier and payload length.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tervik/protocol/rtcm/parser.h"

namespace korvex::source {

// The log line of one framed RTCM message ("[RTCM] ...").
std::string rtcmInfo(const tervik::rtcm::RTCMMessage& message);

// The log line of one ALS frame ("[BXF] BXF <name> (<payload length>)").
std::string bxfInfo(std::uint8_t cls, std::uint8_t msg, std::span<const std::uint8_t> payload);

}  // namespace korvex::source
