#include "internal/rtcm/decode.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/rtcm/gnss.h"
#include "internal/rtcm/summary.h"

namespace korvex::rtcm {
namespace {

using tervik::Error;

template <typename T>
Decoded fromResult(tervik::Result<T>&& r) {
  if (!r) return {.Record = std::nullopt, .Err = std::move(r.error())};
  return {.Record = DecodedRecord(std::move(*r)), .Err = {}};
}

// An MSM decoded straight into the record it is returned in.
Decoded decodeMSM(const tervik::rtcm::RTCMMessage& msg, int sys) {
  Decoded d;
  auto& data = std::get<MSMData>(d.Record.emplace(std::in_place_type<MSMData>));
  if (Error err = detail::decodeMSMInto(msg, sys, data)) {
    d.Record.reset();
    d.Err = std::move(err);
  }
  return d;
}

// The MSM system value of an MSM number routed by DecodeRTCMMessage; 0 for others.
int msmSystem(int type) {
  if (msmLevel(type) == 0) return 0;
  switch (type / 10) {
    case 107:
      return kSysGPS;
    case 108:
      return kSysGLONASS;
    case 109:
      return kSysGalileo;
    case 111:
      return kSysQZSS;
    case 112:
      return kSysBeiDou;
    default:
      return 0;
  }
}

Decoded dispatch(const tervik::rtcm::RTCMMessage& msg) {
  const int t = msg.Type;
  if ((t >= 1001 && t <= 1004) || (t >= 1009 && t <= 1012)) return fromResult(decodeLegacyRTCMMessage(msg));
  switch (t) {
    case 1005:
      return fromResult(decodeStationCoordinates(msg));
    case 1006:
      return fromResult(decodeStationCoordinatesAlt(msg));
    case 1007:
      return fromResult(decodeAntennaDescriptor(msg));
    case 1008:
      return fromResult(decodeAntennaDescriptorSerial(msg));
    case 1033:
      return fromResult(decodeReceiverInfo(msg));
    case 1019:
      return fromResult(decodeGPSEphemeris(msg));
    case 1020:
      return fromResult(decodeGLONASSEphemeris(msg));
    case 1042:
      return fromResult(decodeBeiDouEphemeris(msg));
    case 1046:
      return fromResult(decodeGalileoEphemeris(msg));
    default:
      break;
  }
  if (t >= 1057 && t <= 1062) return fromResult(decodeSSROrbitClockCorrection(msg));
  if (t >= 1063 && t <= 1068) return fromResult(decodeSSRCodeBias(msg));
  if (t >= 1265 && t <= 1270) return fromResult(decodeSSRPhaseBias(msg));
  if (const int sys = msmSystem(t)) return decodeMSM(msg, sys);
  return {.Record = std::nullopt, .Err = UnsupportedMessage(t)};
}

// A 1005, 1006 or MSM without a record, and a broken SSR satellite list, leave nothing to
// summarise. Works on `d` in place: a moved MSM record costs more than its summary's numbers.
void finish(tervik::rtcm::RTCMMessage& msg, Decoded& d, bool needsRecord) {
  if (tervik::Is(d.Err, ErrDecodeFailed) || (needsRecord && !d.Record)) {
    d = {.Record = std::nullopt, .Err = ErrDecodeFailed};
    return;
  }
  // Written into the message's own string, whose capacity a reused message keeps.
  msg.Summary.clear();
  detail::appendSummary(msg.Summary, msg, d.Record ? &*d.Record : nullptr);
}

}  // namespace

Decoded DecodeRTCMMessage(tervik::rtcm::RTCMMessage* msg) {
  if (!msg) return {.Record = std::nullopt, .Err = Error::New("nil message")};
  const int t = msg->Type;
  Decoded d = dispatch(*msg);
  finish(*msg, d, t == 1005 || t == 1006 || msmSystem(t) != 0);
  return d;
}

Decoded DecodeSignalMessage(tervik::rtcm::RTCMMessage* msg) {
  if (!msg) return {.Record = std::nullopt, .Err = Error::New("nil message")};
  const int level = msmLevel(msg->Type);
  const int base = msg->Type - level;
  if (level == 0 || (base != 1100 && base != 1130)) return DecodeRTCMMessage(msg);
  Decoded d = decodeMSM(*msg, base == 1100 ? kSysSBAS : kSysNavIC);
  finish(*msg, d, true);
  return d;
}

namespace {

// "GPS MSM1" ... "BeiDou MSM7", from a table built once: the summary of every MSM takes one.
// Empty for SBAS and NavIC MSMs, which have no description.
std::string_view msmDescription(int type, int level) {
  static constexpr std::array<std::pair<int, std::string_view>, 5> kMSM = {
      {{1070, "GPS MSM"}, {1080, "GLONASS MSM"}, {1090, "Galileo MSM"}, {1110, "QZSS MSM"}, {1120, "BeiDou MSM"}}};
  static const auto kNames = [] {
    std::array<std::array<std::string, 7>, kMSM.size()> names;
    for (std::size_t i = 0; i < kMSM.size(); ++i) {
      for (int l = 1; l <= 7; ++l) {
        names[i][static_cast<std::size_t>(l - 1)] = std::string(kMSM[i].second) + static_cast<char>('0' + l);
      }
    }
    return names;
  }();
  for (std::size_t i = 0; i < kMSM.size(); ++i) {
    if (type - level == kMSM[i].first) return kNames[i][static_cast<std::size_t>(level - 1)];
  }
  return {};
}

}  // namespace

namespace detail {

std::string_view messageTypeDescription(int type) {
  if (const int level = msmLevel(type)) return msmDescription(type, level);
  switch (type) {
    case 1005:
      return "Station Coordinates XYZ";
    case 1006:
      return "Station Coordinates XYZ with Height";
    case 1007:
      return "Antenna Descriptor";
    case 1008:
      return "Antenna Descriptor and Serial Number";
    case 1019:
      return "GPS Ephemeris";
    case 1020:
      return "GLONASS Ephemeris";
    case 1033:
      return "Receiver and Antenna Descriptor";
    case 1042:
      return "BeiDou Ephemeris";
    case 1044:
      return "QZSS Ephemeris";
    case 1045:
      return "Galileo F/NAV Ephemeris";
    case 1046:
      return "Galileo Ephemeris";
    default:
      break;
  }
  if (type >= 1057 && type <= 1062) return "SSR Orbit and Clock Correction";
  if (type >= 1063 && type <= 1068) return "SSR Code Bias";
  if (type >= 1265 && type <= 1270) return "SSR Phase Bias";
  return {};
}

}  // namespace detail

std::string GetMessageTypeDescription(int type) {
  const std::string_view known = detail::messageTypeDescription(type);
  if (known.empty()) return fmt::format("Unknown ({})", type);
  return std::string(known);
}

}  // namespace korvex::rtcm
