// The receiver's unified message identifiers: its own binary messages (class x 256 + message
// number) and the NMEA sentences and RTCM messages it can be told to output, with their names.
// Message statistics and the message inventory are keyed by these identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tervik::als {

// The identifier of an NMEA sentence type (the last three letters of the address, "GGA"), if the
// receiver has one for it.
std::optional<std::uint16_t> UnifiedNMEA(std::string_view sentenceType);

// The identifier of an RTCM message number, if the receiver has one for it.
std::optional<std::uint16_t> UnifiedRTCM(int messageNumber);

// The name of an identifier ("CFG_MSG", "NMEA_GGA", "RTCM_1077"); empty when the table has none.
std::string_view Name(std::uint16_t id);

}  // namespace tervik::als
