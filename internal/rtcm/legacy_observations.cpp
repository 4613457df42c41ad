#include "internal/rtcm/legacy_observations.h"

#include "internal/rtcm/bitfields.h"
#include "internal/rtcm/errors.h"
#include "internal/rtcm/gnss.h"

namespace korvex::rtcm {
namespace {

constexpr double kLightSpeed = 299792458.0;
constexpr double kFreqL1 = 1.57542e9;
constexpr double kFreqL2 = 1.2276e9;
constexpr double kPseudorangeAmbiguity = 299792.458;  // one light millisecond, metres
constexpr std::size_t kFirstBlock = 88;
constexpr std::size_t kBlock1001 = 58;
constexpr std::size_t kBlock1004 = 125;

ObservationData decode1001(std::span<const std::uint8_t> d, const GPSHeader& h) {
  ObservationData obs;
  obs.Time = GpsT2Time(GetCurrentGPSWeek(), h.TimeOfWeek);
  obs.StationID = h.StationID;
  for (int i = 0; i < h.NumSatellites; ++i) {
    const int prn = static_cast<int>(GetBitU(d, kFirstBlock + kBlock1001 * static_cast<std::size_t>(i), 6));
    if (prn < 1 || prn > 32) continue;
    obs.SatID.push_back(SatNo(kSysGPS, prn));
  }
  obs.N = static_cast<int>(obs.SatID.size());
  return obs;
}

void addSatellite1004(ObservationData& obs, std::span<const std::uint8_t> d, std::size_t b, int prn) {
  const std::uint32_t l1Code = GetBitU(d, b + 6, 1);
  const std::uint32_t l1Range = GetBitU(d, b + 7, 24);
  const std::int64_t l1Phase = GetBitsU(d, b + 31, 20);
  const std::uint32_t l1Lock = GetBitU(d, b + 51, 7);
  const std::uint32_t ambiguity = GetBitU(d, b + 58, 8);
  const std::uint32_t l1CN = GetBitU(d, b + 66, 8);
  const std::uint32_t l2Code = GetBitU(d, b + 74, 2);
  const std::int64_t l2Range = GetBitsU(d, b + 76, 14);
  const std::int64_t l2Phase = GetBitsU(d, b + 90, 20);
  const std::uint32_t l2Lock = GetBitU(d, b + 110, 7);
  const std::uint32_t l2CN = GetBitU(d, b + 117, 8);

  static constexpr std::uint8_t kL2Codes[] = {6, 4, 7, 5};
  std::array<double, 2> p{}, l{};
  if (l1Range != 0) {
    const double p1 = l1Range * 0.02 + ambiguity * kPseudorangeAmbiguity;
    p[0] = p1;
    if (l1Phase != -524288) l[0] = (p1 + l1Phase * 0.0005) * kFreqL1 / kLightSpeed;
    if (l2Range != -8192) p[1] = p1 + l2Range * 0.02;
    if (l2Phase != -524288) l[1] = (p1 + l2Phase * 0.0005) * kFreqL2 / kLightSpeed;
  }
  obs.SatID.push_back(SatNo(kSysGPS, prn));
  obs.Code.push_back({static_cast<std::uint8_t>(l1Code ? 2 : 1), kL2Codes[l2Code & 3]});
  obs.L.push_back(l);
  obs.P.push_back(p);
  obs.D.push_back({0, 0});
  obs.SNR.push_back({l1CN * 0.25, l2CN * 0.25});
  obs.LLI.push_back({static_cast<std::uint8_t>(l1Lock != 0), static_cast<std::uint8_t>(l2Lock != 0)});
}

tervik::Result<ObservationData> decode1004(std::span<const std::uint8_t> d, const GPSHeader& h) {
  const auto n = static_cast<std::size_t>(h.NumSatellites);
  if (d.size() * 8 < 24 || d.size() * 8 - 24 < kBlock1004 * n + kFirstBlock) {
    return tervik::Fail(tervik::Error::New("truncated RTCM 1004 observations"));
  }
  ObservationData obs;
  obs.Time = GpsT2Time(GetCurrentGPSWeek(), h.TimeOfWeek);
  obs.StationID = h.StationID;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = kFirstBlock + kBlock1004 * i;
    const int prn = static_cast<int>(GetBitU(d, b, 6));
    if (prn < 1 || prn > 32) continue;
    addSatellite1004(obs, d, b, prn);
  }
  obs.N = static_cast<int>(obs.SatID.size());
  return obs;
}

}  // namespace

tervik::Result<GPSHeader> decodeGPSHeader(const tervik::rtcm::RTCMMessage& msg) {
  const std::span<const std::uint8_t> d(msg.Data);
  if (d.size() < 8) return tervik::Fail(tervik::Error::New("message too short for GPS header"));
  GPSHeader h;
  h.StationID = static_cast<int>(GetBitU(d, 36, 12));
  if (d.size() > 9) {
    h.TimeOfWeek = GetBitU(d, 48, 30) * 0.001;
    h.Sync = GetBitU(d, 78, 1) != 0;
  }
  if (d.size() >= 11) h.NumSatellites = static_cast<int>(GetBitU(d, 79, 5));
  return h;
}

tervik::Result<ObservationData> decodeLegacyRTCMMessage(const tervik::rtcm::RTCMMessage& msg) {
  switch (msg.Type) {
    case 1001:
    case 1004: {
      auto h = decodeGPSHeader(msg);
      if (!h) return tervik::Fail(h.error());
      if (msg.Type == 1001) return decode1001(msg.Data, *h);
      return decode1004(msg.Data, *h);
    }
    case 1002:
    case 1003:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
      return ObservationData{};
    default:
      return tervik::Fail(UnsupportedMessage(msg.Type));
  }
}

}  // namespace korvex::rtcm
