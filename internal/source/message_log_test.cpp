#include "internal/source/message_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tervik/protocol/rtcm/test_frames.h"

namespace korvex::source {
namespace {

using tervik::rtcm::testing::BitWriter;

tervik::rtcm::RTCMMessage framed(const BitWriter& w) {
  tervik::rtcm::RTCMMessage m;
  m.Data = tervik::rtcm::testing::Frame(w.bytes());
  m.Length = static_cast<int>(w.bytes().size());
  auto meta = tervik::rtcm::detail::extractMessageMetadata(w.bytes());
  m.Type = meta.type;
  m.StationID = meta.stationID;
  m.Timestamp = tervik::Time::Now();
  return m;
}

TEST(RTCMInfo, NonMSMMessagesShowTheDecoderSummary) {
  BitWriter station;
  station.put(1005, 12).put(25, 12).put(0, 10).put(38119656701ull, 38).put(0, 2).put(0, 38).put(0, 2);
  station.put(50936155606ull, 38);
  EXPECT_TRUE(rtcmInfo(framed(station)).starts_with("[RTCM] RTCM 1005(019): Station 25, Lat=")) << rtcmInfo(framed(station));

  BitWriter unknown;
  unknown.put(1013, 12).put(0, 36);
  EXPECT_EQ(rtcmInfo(framed(unknown)),
            "[RTCM] RTCM 1013(006): --:--:--.-- Unknown (1013) | unsupported RTCM message type: type 1013");

  BitWriter shortStation;
  shortStation.put(1006, 12).put(0, 12);
  EXPECT_EQ(rtcmInfo(framed(shortStation)), "[RTCM] RTCM 1006(003): decode failed");

  BitWriter msm1;  // MSM1-3 are not MSM4-7: the decoder's view, here cut short before the masks
  msm1.put(1071, 12).put(0, 12);
  EXPECT_EQ(rtcmInfo(framed(msm1)), "[RTCM] RTCM 1071(003): decode failed");
}

tervik::rtcm::RTCMMessage msm7(std::size_t length) {
  auto payload = tervik::rtcm::testing::build({.type = 1077,
                                               .station = 17,
                                               .epoch = 5000,
                                               .satMask = tervik::rtcm::testing::satSlots({3, 9}),
                                               .sigMask = tervik::rtcm::testing::sigSlots({2, 16})});
  payload.resize(std::max(payload.size(), length), 0);
  tervik::rtcm::RTCMMessage m;
  m.Data = tervik::rtcm::testing::Frame(payload);
  m.Length = static_cast<int>(payload.size());
  m.Type = 1077;
  m.StationID = 17;
  return m;
}

TEST(RTCMInfo, MSMLineAndConsumers) {
  int calls = 0;
  const RTCMConsumer count = [&](const RTCMValue& v) {
    calls += std::holds_alternative<std::reference_wrapper<const tervik::rtcm::MSMMessage>>(v);
  };
  EXPECT_EQ(rtcmInfo(msm7(1000), std::span(&count, 1)),
            "[RTCM] RTCM 1077(1000): station=17 GPS MSM7 nsat=2 nCell=4 signals=L1C,L2CL epoch=GPST:5000 more=false");
  EXPECT_EQ(calls, 1);
}

TEST(RTCMInfo, ConsumerFaultIsContained) {
  const RTCMConsumer fails = [](const RTCMValue&) { throw std::runtime_error("consumer broke"); };
  EXPECT_EQ(rtcmInfo(msm7(0), std::span(&fails, 1)), "[RTCM] RTCM 1077(071): decode failed");
}

TEST(BXFInfo, NamesAndNavPVT) {
  std::vector<std::uint8_t> pvt(77, 0);
  pvt[20] = 3;
  pvt[22] = 12;
  EXPECT_EQ(bxfInfo(0x01, 0xC2, pvt),
            "[BXF] BXF NAV-PVT (77) fix=3D sats=12 lat=0.0000000 lon=0.0000000 hMSL=0.000m hAcc=0.000m");
  EXPECT_EQ(bxfInfo(0x01, 0xC1, std::vector<std::uint8_t>(10, 0)),
            "[BXF] BXF NAV-PVT (10) | ALS NAV-PVT payload too short: got 10, need 77");
  EXPECT_EQ(bxfInfo(0x0A, 0x04, std::vector<std::uint8_t>(40, 0)), "[BXF] BXF 0x0A04 (40)");
}

}  // namespace
}  // namespace korvex::source
