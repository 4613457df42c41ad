#include "internal/source/replay_timeline.h"

#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/rtcm/msm.h"

namespace korvex::source {
namespace {

using tervik::receiver::Frame;
using tervik::receiver::Protocol;

std::optional<replayTimestamp> nmeaTimestamp(std::string_view line) {
  line = tervik::TrimSpace(line);
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;  // fewer than 2 fields
  const std::string_view address = line.substr(0, comma);
  if (address.size() != 6) return std::nullopt;
  const std::string_view type = address.substr(3, 3);
  if (type != "GGA" && type != "GNS" && type != "GST" && type != "RMC" && type != "ZDA") {
    return std::nullopt;
  }
  std::string_view time = line.substr(comma + 1);
  time = time.substr(0, time.find(','));
  if (time.size() <= 5) return std::nullopt;
  auto hours = tervik::Atoi(time.substr(0, 2));
  auto minutes = tervik::Atoi(time.substr(2, 2));
  auto seconds = tervik::ParseFloat(time.substr(4));
  if (!hours || !minutes || !seconds) return std::nullopt;
  if (*hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59 || !(*seconds >= 0) ||
      *seconds >= 61) {
    return std::nullopt;
  }
  return replayTimestamp{"NMEA:" + std::string(address.substr(1, 2)),
                         *hours * 3600.0 + *minutes * 60.0 + *seconds, 86400};
}

std::optional<replayTimestamp> rtcmTimestamp(const tervik::rtcm::MSMMessage* msm) {
  double seconds = msm->RawEpoch / 1000.0;
  if (msm->Constellation == "GLO") seconds += msm->GLONASSDayOfWeek * 86400.0;
  return replayTimestamp{fmt::format("RTCM:{}:{}", msm->StationID, msm->Constellation), seconds,
                         604800};
}

}  // namespace

std::optional<replayTimestamp> frameTimestamp(const Frame& frame,
                                              const tervik::rtcm::MSMMessage* msm) {
  switch (frame.Protocol) {
    case Protocol::NMEA:
      return nmeaTimestamp(
          {reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()});
    case Protocol::RTCM: {
      if (msm != nullptr) return rtcmTimestamp(msm);
      if (frame.Data.size() <= 6) return std::nullopt;
      auto parsed = tervik::rtcm::ParseMSMPayload(std::span(frame.Data).subspan(3, frame.Data.size() - 6));
      if (!parsed) return std::nullopt;
      return rtcmTimestamp(&*parsed);
    }
    default:
      return std::nullopt;
  }
}

tervik::Duration replayTimeline::advance(const std::optional<replayTimestamp>& stamp) {
  if (!stamp) return {};
  if (key_.empty()) {
    key_ = stamp->key;
    previous_ = stamp->seconds;
    return {};
  }
  if (stamp->key != key_) return {};
  double delta = stamp->seconds - previous_;
  previous_ = stamp->seconds;
  if (delta < -stamp->period / 2) delta += stamp->period;
  if (!(delta > 0)) return {};
  return std::chrono::duration_cast<tervik::Duration>(std::chrono::duration<double>(delta));
}

}  // namespace korvex::source
