#include "internal/rtcm/ssr.h"

#include <numbers>

#include "internal/rtcm/bitfields.h"
#include "internal/rtcm/errors.h"

namespace korvex::rtcm {
namespace {

using tervik::Error;
using tervik::Errorf;
using tervik::Fail;

constexpr double kDegree = std::numbers::pi / 180.0;

// -1 for a number outside every GNSS range.
int ssrGNSSID(int type) {
  if (type >= 1057 && type <= 1068) return 0;
  if (type >= 1087 && type <= 1098) return 1;
  if (type >= 1240 && type <= 1245) return 2;
  if (type >= 1246 && type <= 1251) return 3;
  if (type >= 1252 && type <= 1257) return 4;
  if ((type >= 1258 && type <= 1263) || type == 1270) return 5;
  if (type >= 1264 && type <= 1269) return 6;
  return -1;
}

// Satellite ID (1-63, 6 bits) and bias count (1-31, 5 bits) that open each bias block.
tervik::Result<std::pair<int, int>> biasBlockHead(std::span<const std::uint8_t> d, std::size_t& pos) {
  const int sat = static_cast<int>(GetBitU(d, pos, 6));
  if (sat < 1 || sat > 64) return Fail(Errorf("invalid satellite ID: {}", sat));
  const int n = static_cast<int>(GetBitU(d, pos + 6, 5));
  if (n == 0) return Fail(Errorf("invalid number of biases: {}", n));
  pos += 11;
  return std::pair{sat, n};
}

}  // namespace

tervik::Result<SSRHeaderResult> decodeSSRHeader(const tervik::rtcm::RTCMMessage* msg) {
  if (!msg) return Fail(Error::New("nil message"));
  const int gnss = ssrGNSSID(msg->Type);
  if (gnss < 0) return Fail(Errorf("unknown SSR message type: {}", msg->Type));
  const std::span<const std::uint8_t> d(msg->Data);
  SSRHeaderResult r;
  SSRHeader& h = r.header;
  h.MessageType = msg->Type;
  h.GNSSID = gnss;
  h.Epoch = GetBitU(d, 36, 20);
  h.UpdateInterval = static_cast<std::uint8_t>(GetBitU(d, 56, 4));
  h.MultipleMessage = GetBitU(d, 60, 1) != 0;
  h.SatelliteReferenceDatum = GetBitU(d, 61, 1) != 0;
  h.IODSSRIndicator = static_cast<std::uint8_t>(GetBitU(d, 62, 4));
  h.SSRProviderID = static_cast<std::uint16_t>(GetBitU(d, 66, 16));
  h.SolutionID = static_cast<std::uint8_t>(GetBitU(d, 82, 4));
  h.NumSatellites = static_cast<int>(GetBitU(d, 86, 6));
  std::size_t pos = 92;
  for (int i = 0; i < h.NumSatellites; ++i, pos += 6) {
    const std::uint32_t id = GetBitU(d, pos, 6);
    if (id == 0) return Fail(ErrDecodeFailed);
    h.SatelliteMask |= std::uint64_t{1} << (id - 1);
  }
  r.next = pos;
  return r;
}

SSROrbitCorrection decodeSSROrbitCorrection(const tervik::rtcm::RTCMMessage& msg, std::size_t& pos) {
  const std::span<const std::uint8_t> d(msg.Data);
  SSROrbitCorrection o;
  o.SatID = static_cast<int>(GetBitU(d, pos, 6));
  o.IODE = static_cast<std::uint8_t>(GetBitU(d, pos + 6, 8));
  o.DeltaRadial = GetBits(d, pos + 14, 22) * 1e-4;
  o.DeltaAlongTrack = GetBits(d, pos + 36, 20) * 4e-4;
  o.DeltaCrossTrack = GetBits(d, pos + 56, 20) * 4e-4;
  o.DotDeltaRadial = GetBits(d, pos + 76, 21) * 1e-6;
  o.DotDeltaAlongTrack = GetBits(d, pos + 97, 19) * 4e-6;
  o.DotDeltaCrossTrack = GetBits(d, pos + 116, 19) * 4e-6;
  pos += 135;
  return o;
}

SSRClockCorrection decodeSSRClockCorrection(const tervik::rtcm::RTCMMessage& msg, std::size_t& pos) {
  const std::span<const std::uint8_t> d(msg.Data);
  SSRClockCorrection c;
  c.SatID = static_cast<int>(GetBitU(d, pos, 6));
  c.DeltaClockC0 = GetBits(d, pos + 6, 22) * 1e-4;
  c.DeltaClockC1 = GetBits(d, pos + 28, 21) * 1e-6;
  c.DeltaClockC2 = GetBits(d, pos + 49, 27) * 2e-8;
  pos += 76;
  return c;
}

tervik::Result<SSROrbitClockCorrection> decodeSSROrbitClockCorrection(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type < 1057 || msg.Type > 1062) return Fail(Errorf("invalid SSR orbit/clock message type: {}", msg.Type));
  auto head = decodeSSRHeader(&msg);
  if (!head) return Fail(head.error());
  SSROrbitClockCorrection r;
  r.Header = head->header;
  std::size_t pos = head->next;
  const auto n = static_cast<std::size_t>(r.Header.NumSatellites);
  r.OrbitCorrections.reserve(n);
  for (std::size_t i = 0; i < n; ++i) r.OrbitCorrections.push_back(decodeSSROrbitCorrection(msg, pos));
  if (msg.Type == 1058 || msg.Type >= 1060) {
    r.ClockCorrections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) r.ClockCorrections.push_back(decodeSSRClockCorrection(msg, pos));
  }
  return r;
}

tervik::Result<SSRCodeBiasCorrection> decodeSSRCodeBias(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type < 1063 || msg.Type > 1068) return Fail(Errorf("invalid SSR code bias message type: {}", msg.Type));
  auto head = decodeSSRHeader(&msg);
  if (!head) return Fail(head.error());
  const std::span<const std::uint8_t> d(msg.Data);
  SSRCodeBiasCorrection r;
  r.Header = head->header;
  std::size_t pos = head->next;
  for (int i = 0; i < r.Header.NumSatellites; ++i) {
    auto block = biasBlockHead(d, pos);
    if (!block) return Fail(block.error());
    SSRCodeBias b{.SatID = block->first, .NumBiases = block->second, .SignalIDs = {}, .CodeBiases = {}};
    for (int k = 0; k < b.NumBiases; ++k, pos += 19) {
      b.SignalIDs.push_back(static_cast<std::uint8_t>(GetBitU(d, pos, 5)));
      b.CodeBiases.push_back(GetBits(d, pos + 5, 14) * 0.01);
    }
    r.CodeBiases.push_back(std::move(b));
  }
  return r;
}

tervik::Result<SSRPhaseBiasCorrection> decodeSSRPhaseBias(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type < 1265 || msg.Type > 1270) return Fail(Errorf("invalid SSR phase bias message type: {}", msg.Type));
  auto head = decodeSSRHeader(&msg);
  if (!head) return Fail(head.error());
  const std::span<const std::uint8_t> d(msg.Data);
  SSRPhaseBiasCorrection r;
  r.Header = head->header;
  std::size_t pos = head->next;
  for (int i = 0; i < r.Header.NumSatellites; ++i) {
    auto block = biasBlockHead(d, pos);
    if (!block) return Fail(block.error());
    SSRPhaseBias b;
    b.SatID = block->first;
    b.NumBiases = block->second;
    b.YawAngle = GetBitU(d, pos, 9) * kDegree;
    b.YawRate = GetBits(d, pos + 9, 8) * 0.1 * kDegree;
    pos += 17;
    for (int k = 0; k < b.NumBiases; ++k, pos += 32) {
      b.SignalIDs.push_back(static_cast<std::uint8_t>(GetBitU(d, pos, 5)));
      b.IntegerIndicators.push_back(GetBitU(d, pos + 5, 1) != 0);
      b.WideLaneIntegerIndicators.push_back(GetBitU(d, pos + 6, 2) != 0);
      b.DiscontinuityCounters.push_back(static_cast<std::uint8_t>(GetBitU(d, pos + 8, 4)));
      b.PhaseBiases.push_back(GetBits(d, pos + 12, 20) * 0.0001);
    }
    r.PhaseBiases.push_back(std::move(b));
  }
  return r;
}

}  // namespace korvex::rtcm
