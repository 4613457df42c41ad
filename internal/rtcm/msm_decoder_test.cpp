#include "internal/rtcm/msm_decoder.h"

#include <gtest/gtest.h>

#include <bit>

#include "internal/rtcm/test_messages.h"
#include "tervik/protocol/rtcm/msm.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;

using testing::MSMFixture;

TEST(MSMDecoder, EveryLevelReadsItsFields) {
  for (int level = 1; level <= 7; ++level) {
    MSMFixture f;
    f.type = 1070 + level;
    const auto msg = MessageOf(f.build());
    auto r = decodeMSMMessage(&msg, 1);
    ASSERT_TRUE(r) << level << ": " << r.error().Text();
    const MSMHeader& h = r->Header;
    EXPECT_EQ(h.GNSSID, 0);
    EXPECT_EQ(h.Epoch, f.epoch);
    EXPECT_TRUE(h.MultipleMessage);
    EXPECT_EQ(h.IssueOfDataStation, 3);
    EXPECT_EQ(h.ClockSteeringIndicator, 1);
    EXPECT_EQ(h.ExternalClockIndicator, 2);
    EXPECT_TRUE(h.SmoothingIndicator);
    EXPECT_EQ(h.SmoothingInterval, 4);
    EXPECT_EQ(h.NumSatellites, 2);
    EXPECT_EQ(h.NumSignals, 2);
    EXPECT_EQ(h.NumCells, 4);
    EXPECT_EQ(h.CellMask, std::vector<std::uint8_t>{0x0F});
    ASSERT_EQ(r->Satellites.size(), 2u);
    EXPECT_EQ(r->Satellites[0].ID, 1);
    EXPECT_EQ(r->Satellites[1].ID, 24);
    ASSERT_EQ(r->Signals.size(), 4u);
    EXPECT_EQ(r->Cells.size(), 4u);
    const bool ext = level == 5 || level == 7;
    for (const MSMSatellite& s : r->Satellites) {
      EXPECT_EQ(s.RangeInteger, level >= 4 ? 70 : 0) << level;
      EXPECT_EQ(s.ExtendedInfo, ext ? 9 : 0) << level;
      EXPECT_EQ(s.RangeModulo, 0.5) << level;
      EXPECT_EQ(s.PhaseRangeRate, ext ? -300 : 0) << level;
    }
    for (const MSMSignal& s : r->Signals) {
      EXPECT_EQ(s.Pseudorange, level == 2 ? 0 : -1000) << level;
      EXPECT_EQ(s.PhaseRange, level >= 2 ? 70000 : 0) << level;
      EXPECT_EQ(s.PhaseRangeLockTime, level >= 2 ? 5 : 0) << level;
      EXPECT_EQ(s.HalfCycleAmbiguity, level >= 2) << level;
      EXPECT_EQ(s.CNR, level >= 6 ? 2.5 : level >= 4 ? 40 : 0) << level;
      EXPECT_EQ(s.PhaseRangeRate, ext ? -2000 : 0) << level;
    }
    EXPECT_EQ(r->Signals[0].Type, 2);
    EXPECT_EQ(r->Signals[0].Code, 2);
    EXPECT_EQ(r->Signals[1].Type, 16);
    EXPECT_EQ(r->Signals[1].Code, 16);
  }
}

TEST(MSMDecoder, GLONASSEpochIsTimeOfDay) {
  MSMFixture f;
  f.type = 1087;
  f.epoch = (1u << 27) - 1;
  const auto msg = MessageOf(f.build());
  auto r = decodeMSMMessage(&msg, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Header.Epoch, (1u << 27) - 1);
  EXPECT_EQ(r->Header.GNSSID, 1);
}

TEST(MSMDecoder, Errors) {
  MSMFixture f;
  auto msg = MessageOf(f.build());
  EXPECT_EQ(decodeMSMMessage(nullptr, 1).error().Text(), "nil message");

  auto other = msg;
  other.Type = 1078;
  EXPECT_EQ(decodeMSMMessage(&other, 1).error().Text(), "not an MSM message: type 1078");

  auto header = msg;
  header.Data.resize(9);
  EXPECT_EQ(decodeMSMMessage(&header, 1).error().Text(), "message too short for MSM header");

  // Eight satellites and two signals: 16 cell-mask bits from bit 193; 25 bytes end before bit 200.
  MSMFixture many;
  many.satMask = 0xFFull << 56;
  auto cells = MessageOf(many.build());
  cells.Data.resize(25);
  auto r = decodeMSMMessage(&cells, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "message too short for cell mask at bit 200");
}

TEST(MSMDecoder, FrameEndingInsideTheCNRListKeepsWhatWasRead) {
  // MSM4 with 2 satellites and 4 cells: the cell mask ends at bit 197, the satellite data takes
  // 36 bits, the signal fields before C/N0 168 bits, so the four 6-bit C/N0 values start at
  // bit 401. 52 bytes (416 bits) hold the first two of them.
  MSMFixture f;
  f.type = 1074;
  auto msg = MessageOf(f.build());
  msg.Data.resize(52);
  auto r = decodeMSMMessage(&msg, 1);
  ASSERT_TRUE(r) << r.error().Text();
  std::vector<double> cn;
  for (const MSMSignal& s : r->Signals) cn.push_back(s.CNR);
  EXPECT_EQ(cn, (std::vector<double>{40, 40, 0, 0}));
}

TEST(MSMDecoder, SignalNamesAndCodes) {
  EXPECT_EQ(msmSignalNames(0, (1u << 30) | (1u << 16)), (std::vector<std::string>{"L1C(1C)", "L2CL(2L)"}));
  EXPECT_EQ(msmSignalNames(3, 1u << 30), std::vector<std::string>{"1C"});
  EXPECT_EQ(msmSignalNames(0, 1u << 31), std::vector<std::string>{});  // slot 1 has no code
  EXPECT_TRUE(msmSignalNames(7, 0xFFFFFFFF).empty());
  EXPECT_EQ(getSignalCode(0, 15), 16);
  EXPECT_EQ(getSignalCode(0, 12), 0);
  EXPECT_EQ(getSignalCode(0, 10), 11);
  EXPECT_EQ(getSignalCode(1, 5), 6);
  EXPECT_EQ(getSignalCode(1, 6), 0);
  EXPECT_EQ(getSignalCode(5, 19), 20);
  EXPECT_EQ(getSignalCode(6, 5), 0);
  EXPECT_EQ(getSignalCode(7, 0), 0);
}

// The light view of the framing layer and this decoder read the same C/N0 values from every
// MSM4-7 of the real captures.
TEST(MSMDecoder, AgreesWithTheLightViewOnRealCaptures) {
  int compared = 0;
  for (const std::string& name : testing::CaptureNames()) {
    for (const auto& msg : testing::CaptureMessages(name)) {
      const int level = msmLevel(msg.Type);
      if (level < 4) continue;
      auto light = tervik::rtcm::ParseMSM(&msg);
      // The light view stops at 64 cells and refuses empty masks; the real streams hold both.
      if (!light && (light.error().Text().starts_with("rtcm: MSM cell mask too large") ||
                     light.error().Text() == "rtcm: MSM has no satellites or signals")) {
        continue;
      }
      ASSERT_TRUE(light) << name << ": " << light.error().Text();
      auto full = decodeMSMMessage(&msg, static_cast<int>(light->System));
      ASSERT_TRUE(full) << name << " " << msg.Type << ": " << full.error().Text();
      ASSERT_EQ(full->Signals.size(), light->Cells.size()) << name << " " << msg.Type;
      for (std::size_t i = 0; i < light->Cells.size(); ++i) {
        EXPECT_EQ(full->Signals[i].CNR, light->Cells[i].CNR) << name << " " << msg.Type << " cell " << i;
        EXPECT_EQ(full->Signals[i].Type, light->Cells[i].SignalID);
      }
      EXPECT_EQ(full->Header.Epoch, light->RawEpoch);
      ++compared;
    }
  }
  EXPECT_GT(compared, 6000);
}

}  // namespace
}  // namespace korvex::rtcm
