/*
 * Maps a frame to a FrameType. NMEA frames go by the last three letters of their sentence type and
 * RTCM frames by message number, both through the unified-identifier tables. ALS frames take their
 * ID directly, and String builds the display label.
 */
#include "tervik/receiver/frame.h"

#include <string_view>

#include <fmt/format.h>

#include "tervik/base/strings.h"
#include "tervik/protocol/als/ids.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::receiver {
namespace {

std::string_view sentenceType(const Frame& frame) {
  std::string_view line(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size());
  auto type = nmea::SentenceType(TrimSpace(line));
  if (!type) return {};
  // Keeps the last three letters, so "GNGGA" gives "GGA" and "PUBX" gives "UBX".
  return type->substr(type->size() - 3);
}

}  // namespace

FrameType IdentifyFrame(const Frame& frame) {
  switch (frame.Protocol) {
    case Protocol::NMEA: {
      std::string_view type = sentenceType(frame);
      if (auto id = als::UnifiedNMEA(type)) {
        return {Protocol::NMEA, true, *id, std::string(als::Name(*id))};
      }
      // A sentence that does not parse leaves type empty, which gives the label "NMEA ?".
      return {Protocol::NMEA, false, 0, fmt::format("NMEA {}", type.empty() ? "?" : type)};
    }
    case Protocol::RTCM:
      if (auto id = als::UnifiedRTCM(frame.ID)) {
        return {Protocol::RTCM, true, *id, std::string(als::Name(*id))};
      }
      return {Protocol::RTCM, false, frame.ID, fmt::format("RTCM {}", frame.ID)};
    case Protocol::ALS:
      return {Protocol::ALS, true, frame.ID, std::string(als::Name(frame.ID))};
    default:
      return {frame.Protocol, false, 0, {}};
  }
}

std::string FrameType::String() const {
  if (!Known) return Name;
  if (Name.empty()) return fmt::format("BXF-0x{:04X}", ID);
  return "BXF-" + Name;
}

}  // namespace tervik::receiver
