/*
 * Names frames for datasets and scans: RTCM frames by message number, NMEA frames by a checked
 * five-letter type, all others by hex ID, and rejected candidates by the protocol's enum number.
 */
#include "internal/source/frame_names.h"

#include <fmt/format.h>

namespace korvex::source {

using tervik::receiver::Protocol;

std::string_view FrameProtocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::RTCM:
      return "RTCM";
    case Protocol::ALS:
      return "BXF";
    default:
      // Every protocol other than RTCM and ALS is named NMEA.
      return "NMEA";
  }
}

std::string FrameMessageName(const tervik::receiver::Frame& frame,
                             std::optional<std::string_view> nmeaType) {
  if (frame.Protocol == Protocol::RTCM) return std::to_string(frame.ID);
  if (frame.Protocol == Protocol::NMEA && nmeaType && nmeaType->size() == 5) {
    return std::string(*nmeaType);
  }
  // Four uppercase hex digits, so ID 450 gives "0x01C2".
  return fmt::format("0x{:04X}", frame.ID);
}

std::string RejectedFrameProtocol(Protocol protocol) {
  return std::to_string(static_cast<int>(protocol));
}

}  // namespace korvex::source
