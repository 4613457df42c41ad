#include "internal/rtcm/legacy_observations.h"

#include <gtest/gtest.h>

#include "internal/rtcm/errors.h"
#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;

struct Block1004 {
  int id = 5;
  int l1Code = 0;
  std::uint32_t l1Range = 1000000;  // 20000 m
  std::int32_t l1Phase = 200;       // 0.1 m
  int l1Lock = 3;
  int ambiguity = 70;
  int l1CN = 180;
  int l2Code = 2;
  std::int32_t l2Range = -50;  // -1 m
  std::int32_t l2Phase = -400;
  int l2Lock = 0;
  int l2CN = 0;
};

BitWriter header1004(int type, int nsat, std::uint32_t towMs = 345600000) {
  BitWriter w;
  w.put(static_cast<std::uint64_t>(type), 12).put(77, 12).put(towMs, 30).put(1, 1);
  w.put(static_cast<std::uint64_t>(nsat), 5).put(0, 4);
  return w;
}

std::uint64_t twos(std::int64_t v, int width) { return static_cast<std::uint64_t>(v) & ((1ull << width) - 1); }

tervik::rtcm::RTCMMessage message1004(const std::vector<Block1004>& blocks) {
  BitWriter w = header1004(1004, static_cast<int>(blocks.size()));
  for (const Block1004& b : blocks) {
    w.put(static_cast<std::uint64_t>(b.id), 6).put(static_cast<std::uint64_t>(b.l1Code), 1).put(b.l1Range, 24);
    w.put(twos(b.l1Phase, 20), 20).put(static_cast<std::uint64_t>(b.l1Lock), 7);
    w.put(static_cast<std::uint64_t>(b.ambiguity), 8).put(static_cast<std::uint64_t>(b.l1CN), 8);
    w.put(static_cast<std::uint64_t>(b.l2Code), 2).put(twos(b.l2Range, 14), 14).put(twos(b.l2Phase, 20), 20);
    w.put(static_cast<std::uint64_t>(b.l2Lock), 7).put(static_cast<std::uint64_t>(b.l2CN), 8);
  }
  return MessageOf(w);
}

TEST(Legacy1004, FieldsAndScales) {
  auto obs = decodeLegacyRTCMMessage(message1004({Block1004{}}));
  ASSERT_TRUE(obs) << obs.error().Text();
  ASSERT_EQ(obs->N, 1);
  EXPECT_EQ(obs->StationID, 77);
  EXPECT_EQ(obs->SatID[0], 5);
  const double p1 = 1000000 * 0.02 + 70 * 299792.458;
  EXPECT_DOUBLE_EQ(obs->P[0][0], p1);
  EXPECT_DOUBLE_EQ(obs->P[0][1], p1 - 1.0);
  EXPECT_DOUBLE_EQ(obs->L[0][0], (p1 + 0.1) * 1.57542e9 / 299792458.0);
  EXPECT_DOUBLE_EQ(obs->L[0][1], (p1 - 0.2) * 1.2276e9 / 299792458.0);
  EXPECT_EQ(obs->SNR[0][0], 45.0);
  EXPECT_EQ(obs->SNR[0][1], 0.0);
  EXPECT_EQ(obs->LLI[0][0], 1);
  EXPECT_EQ(obs->LLI[0][1], 0);
  EXPECT_EQ(obs->Code[0][0], 1);
  EXPECT_EQ(obs->Code[0][1], 7);
  EXPECT_EQ(obs->D[0][0], 0.0);
  // Time of week 4 days into the current GPS week.
  EXPECT_EQ((obs->Time.Unix() - 315964800) % 604800, 345600);
}

TEST(Legacy1004, InvalidValuesAndSkippedBlocks) {
  Block1004 noSat;
  noSat.id = 0;
  Block1004 badPhase;
  badPhase.id = 9;
  badPhase.l1Phase = -524288;
  badPhase.l2Range = -8192;
  badPhase.l2Phase = -524288;
  badPhase.l1CN = 0;
  auto obs = decodeLegacyRTCMMessage(message1004({noSat, badPhase}));
  ASSERT_TRUE(obs);
  ASSERT_EQ(obs->N, 1);
  EXPECT_EQ(obs->SatID[0], 9);
  EXPECT_NE(obs->P[0][0], 0.0);
  EXPECT_EQ(obs->L[0][0], 0.0);
  EXPECT_EQ(obs->P[0][1], 0.0);
  EXPECT_EQ(obs->L[0][1], 0.0);
  EXPECT_EQ(obs->SNR[0][0], 0.0);

  Block1004 noRange;
  noRange.l1Range = 0;
  obs = decodeLegacyRTCMMessage(message1004({noRange}));
  ASSERT_TRUE(obs);
  EXPECT_EQ(obs->P[0][0], 0.0);
  EXPECT_EQ(obs->L[0][0], 0.0);
  EXPECT_EQ(obs->P[0][1], 0.0);
}

TEST(Legacy1004, LengthCheck) {
  // Two satellites need 88 + 250 bits after the first 24: 46 frame bytes, not 45.
  auto full = message1004({Block1004{}, Block1004{}});
  ASSERT_EQ(full.Data.size(), 46u);
  EXPECT_TRUE(decodeLegacyRTCMMessage(full));
  full.Data.pop_back();
  auto r = decodeLegacyRTCMMessage(full);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "truncated RTCM 1004 observations");
}

TEST(LegacyObservations, HeaderAndOtherNumbers) {
  auto short1004 = message1004({});
  short1004.Data.resize(7);
  auto r = decodeLegacyRTCMMessage(short1004);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "message too short for GPS header");

  // 1001 keeps the satellites of its 58-bit blocks only.
  BitWriter w = header1004(1001, 3);
  for (int id : {4, 0, 32}) w.put(static_cast<std::uint64_t>(id), 6).put(0, 52);
  auto obs = decodeLegacyRTCMMessage(MessageOf(w));
  ASSERT_TRUE(obs);
  EXPECT_EQ(obs->SatID, (std::vector<int>{4, 32}));
  EXPECT_TRUE(obs->P.empty());

  for (int type : {1002, 1003, 1009, 1010, 1011, 1012}) {
    auto empty = decodeLegacyRTCMMessage(MessageOf(header1004(type, 0)));
    ASSERT_TRUE(empty) << type;
    EXPECT_TRUE(empty->Time.IsZero());
    EXPECT_EQ(empty->N, 0);
  }
  auto other = decodeLegacyRTCMMessage(MessageOf(header1004(1013, 0)));
  ASSERT_FALSE(other);
  EXPECT_TRUE(tervik::Is(other.error(), ErrUnsupportedMessage));
  EXPECT_EQ(other.error().Text(), "unsupported RTCM message type: type 1013");
}

}  // namespace
}  // namespace korvex::rtcm
