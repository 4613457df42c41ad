#include "internal/rtcm/ssr.h"

#include <gtest/gtest.h>

#include <numbers>

#include "internal/rtcm/errors.h"
#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;

std::uint64_t twos(std::int64_t v, int width) { return static_cast<std::uint64_t>(v) & ((1ull << width) - 1); }

BitWriter header(int type, const std::vector<int>& sats, bool sync = true) {
  BitWriter w;
  w.put(static_cast<std::uint64_t>(type), 12).put(171680, 20).put(5, 4).put(sync, 1).put(1, 1).put(9, 4);
  w.put(1234, 16).put(3, 4).put(sats.size(), 6);
  for (int id : sats) w.put(static_cast<std::uint64_t>(id), 6);
  return w;
}

void orbit(BitWriter& w, int sat) {
  w.put(static_cast<std::uint64_t>(sat), 6).put(88, 8).put(twos(-10000, 22), 22).put(twos(250, 20), 20);
  w.put(twos(-250, 20), 20).put(twos(1000, 21), 21).put(twos(-250, 19), 19).put(twos(250, 19), 19);
}

void clock(BitWriter& w, int sat) {
  w.put(static_cast<std::uint64_t>(sat), 6).put(twos(5000, 22), 22).put(twos(-1000, 21), 21).put(twos(50, 27), 27);
}

TEST(SSR, HeaderFields) {
  const auto msg = MessageOf(header(1060, {3, 64 - 1, 1}));
  auto h = decodeSSRHeader(&msg);
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_EQ(h->header.GNSSID, 0);
  EXPECT_EQ(h->header.Epoch, 171680u);
  EXPECT_EQ(h->header.UpdateInterval, 5);
  EXPECT_TRUE(h->header.MultipleMessage);
  EXPECT_TRUE(h->header.SatelliteReferenceDatum);
  EXPECT_EQ(h->header.IODSSRIndicator, 9);
  EXPECT_EQ(h->header.SSRProviderID, 1234);
  EXPECT_EQ(h->header.SolutionID, 3);
  EXPECT_EQ(h->header.NumSatellites, 3);
  EXPECT_EQ(h->header.SatelliteMask, (1ull << 2) | (1ull << 62) | 1ull);
  EXPECT_EQ(h->next, 92u + 18);

  EXPECT_EQ(decodeSSRHeader(nullptr).error().Text(), "nil message");
  const auto broken = MessageOf(header(1063, {4, 0}));
  EXPECT_EQ(decodeSSRHeader(&broken).error(), ErrDecodeFailed);
  auto future = MessageOf(header(1300, {}));
  EXPECT_EQ(decodeSSRHeader(&future).error().Text(), "unknown SSR message type: 1300");
  struct {
    int type, gnss;
  } ids[] = {{1068, 0}, {1087, 1}, {1245, 2}, {1246, 3}, {1257, 4}, {1263, 5}, {1270, 5}, {1264, 6}, {1269, 6}};
  for (auto c : ids) {
    const auto m = MessageOf(header(c.type, {}));
    EXPECT_EQ(decodeSSRHeader(&m)->header.GNSSID, c.gnss) << c.type;
  }
}

TEST(SSR, OrbitAndClockLists) {
  BitWriter w = header(1058, {5, 6});
  orbit(w, 5);
  orbit(w, 6);
  clock(w, 5);
  clock(w, 6);
  auto r = decodeSSROrbitClockCorrection(MessageOf(w));
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->OrbitCorrections.size(), 2u);
  ASSERT_EQ(r->ClockCorrections.size(), 2u);
  const SSROrbitCorrection& o = r->OrbitCorrections[1];
  EXPECT_EQ(o.SatID, 6);
  EXPECT_EQ(o.IODE, 88);
  EXPECT_DOUBLE_EQ(o.DeltaRadial, -1.0);
  EXPECT_DOUBLE_EQ(o.DeltaAlongTrack, 0.1);
  EXPECT_DOUBLE_EQ(o.DeltaCrossTrack, -0.1);
  EXPECT_DOUBLE_EQ(o.DotDeltaRadial, 0.001);
  EXPECT_DOUBLE_EQ(o.DotDeltaAlongTrack, -0.001);
  EXPECT_DOUBLE_EQ(o.DotDeltaCrossTrack, 0.001);
  const SSRClockCorrection& c = r->ClockCorrections[1];
  EXPECT_EQ(c.SatID, 6);
  EXPECT_DOUBLE_EQ(c.DeltaClockC0, 0.5);
  EXPECT_DOUBLE_EQ(c.DeltaClockC1, -0.001);
  EXPECT_DOUBLE_EQ(c.DeltaClockC2, 1e-6);

  BitWriter orbitsOnly = header(1057, {5});
  orbit(orbitsOnly, 5);
  r = decodeSSROrbitClockCorrection(MessageOf(orbitsOnly));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OrbitCorrections.size(), 1u);
  EXPECT_TRUE(r->ClockCorrections.empty());

  EXPECT_EQ(decodeSSROrbitClockCorrection(MessageOf(header(1063, {}))).error().Text(),
            "invalid SSR orbit/clock message type: 1063");
}

TEST(SSR, CodeBiases) {
  BitWriter w = header(1063, {2});
  w.put(2, 6).put(2, 5).put(1, 5).put(twos(-150, 14), 14).put(11, 5).put(twos(25, 14), 14);
  auto r = decodeSSRCodeBias(MessageOf(w));
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->CodeBiases.size(), 1u);
  EXPECT_EQ(r->CodeBiases[0].SatID, 2);
  EXPECT_EQ(r->CodeBiases[0].SignalIDs, (std::vector<std::uint8_t>{1, 11}));
  EXPECT_DOUBLE_EQ(r->CodeBiases[0].CodeBiases[0], -1.5);
  EXPECT_DOUBLE_EQ(r->CodeBiases[0].CodeBiases[1], 0.25);

  BitWriter badSat = header(1064, {2});
  badSat.put(0, 6).put(1, 5);
  EXPECT_EQ(decodeSSRCodeBias(MessageOf(badSat)).error().Text(), "invalid satellite ID: 0");
  BitWriter noBias = header(1064, {2});
  noBias.put(2, 6).put(0, 5);
  EXPECT_EQ(decodeSSRCodeBias(MessageOf(noBias)).error().Text(), "invalid number of biases: 0");
  EXPECT_EQ(decodeSSRCodeBias(MessageOf(header(1062, {}))).error().Text(), "invalid SSR code bias message type: 1062");
}

TEST(SSR, PhaseBiases) {
  BitWriter w = header(1265, {7});
  w.put(7, 6).put(1, 5).put(180, 9).put(twos(-10, 8), 8);
  w.put(4, 5).put(1, 1).put(2, 2).put(9, 4).put(twos(-12345, 20), 20);
  auto r = decodeSSRPhaseBias(MessageOf(w));
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->PhaseBiases.size(), 1u);
  const SSRPhaseBias& b = r->PhaseBiases[0];
  EXPECT_EQ(b.SatID, 7);
  EXPECT_DOUBLE_EQ(b.YawAngle, std::numbers::pi);
  EXPECT_DOUBLE_EQ(b.YawRate, -std::numbers::pi / 180);
  EXPECT_EQ(b.SignalIDs, std::vector<std::uint8_t>{4});
  EXPECT_EQ(b.IntegerIndicators, std::vector<bool>{true});
  EXPECT_EQ(b.WideLaneIntegerIndicators, std::vector<bool>{true});
  EXPECT_EQ(b.DiscontinuityCounters, std::vector<std::uint8_t>{9});
  EXPECT_DOUBLE_EQ(b.PhaseBiases[0], -1.2345);

  BitWriter noBias = header(1270, {7});
  noBias.put(7, 6).put(0, 5);
  EXPECT_EQ(decodeSSRPhaseBias(MessageOf(noBias)).error().Text(), "invalid number of biases: 0");
  EXPECT_EQ(decodeSSRPhaseBias(MessageOf(header(1264, {}))).error().Text(), "invalid SSR phase bias message type: 1264");
}

}  // namespace
}  // namespace korvex::rtcm
