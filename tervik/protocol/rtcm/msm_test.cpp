#include "tervik/protocol/rtcm/msm.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

#include "tervik/protocol/rtcm/test_frames.h"

namespace tervik::rtcm {
namespace {

using testing::BitWriter;

using testing::Fixture;
using testing::build;
using testing::satSlots;
using testing::sigSlots;

std::uint64_t firstSlots(int n) { return n == 0 ? 0 : ~std::uint64_t{0} << (64 - n); }

TEST(ParseMSMPayload, MSM7HeaderMasksAndCells) {
  const auto payload = build({.type = 1077,
                              .station = 4095,
                              .epoch = (1u << 30) - 1,
                              .multiple = true,
                              .iods = 5,
                              .clockSteering = 2,
                              .externalClock = 1,
                              .smoothingInterval = 7,
                              .smoothing = true,
                              .satMask = satSlots({1, 64}),
                              .sigMask = sigSlots({2, 32}),
                              .cells = {true, false, true, true},
                              .cn = {800, 1023, 0}});
  auto m = ParseMSMPayload(payload);
  ASSERT_TRUE(m) << m.error().Text();
  EXPECT_EQ(m->MessageType, 1077);
  EXPECT_EQ(m->Version, 7);
  EXPECT_EQ(m->System, System::GPS);
  EXPECT_EQ(m->GNSSID, 0);
  EXPECT_EQ(m->Constellation, "GPS");
  EXPECT_EQ(m->TimeSystem, "GPST");
  EXPECT_EQ(m->StationID, 4095);
  EXPECT_EQ(m->RawEpoch, (1u << 30) - 1);
  EXPECT_EQ(m->RawEpochBits, 30);
  EXPECT_TRUE(m->MultipleMessage);
  EXPECT_EQ(m->IssueOfData, 5);
  EXPECT_EQ(m->ClockSteering, 2);
  EXPECT_EQ(m->ExternalClock, 1);
  EXPECT_TRUE(m->Smoothing);
  EXPECT_EQ(m->SmoothingInterval, 7);
  EXPECT_EQ(m->SatelliteMask, satSlots({1, 64}));
  EXPECT_EQ(m->SignalMask, sigSlots({2, 32}));
  EXPECT_EQ(m->CellMask, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(m->SatelliteCount, 2);
  EXPECT_EQ(m->SignalCount, 2);
  EXPECT_EQ(m->ValidCellCount, 3);

  ASSERT_EQ(m->Satellites.size(), 2u);
  EXPECT_EQ(m->Satellites[0].MaskIndex, 1);
  EXPECT_EQ(m->Satellites[1].SatelliteID, 64);
  ASSERT_EQ(m->Signals.size(), 2u);
  EXPECT_EQ(m->Signals[0].SignalID, 2);
  EXPECT_EQ(m->Signals[0].Code, "1C");
  EXPECT_EQ(m->Signals[0].Band, "L1C");
  EXPECT_EQ(m->Signals[1].MaskIndex, 32);
  EXPECT_EQ(m->Signals[1].Code, "1X");
  EXPECT_EQ(m->Signals[1].Band, "L1X");

  ASSERT_EQ(m->Cells.size(), 3u);
  const MSMCell& c0 = m->Cells[0];
  EXPECT_EQ(c0.Constellation, "GPS");
  EXPECT_EQ(c0.SatelliteID, 1);
  EXPECT_EQ(c0.SignalID, 2);
  EXPECT_EQ(c0.Code, "1C");
  EXPECT_EQ(c0.CNRRaw, 800);
  EXPECT_DOUBLE_EQ(c0.CNR, 50.0);
  EXPECT_TRUE(c0.Valid);
  // Cell 1 is not in the mask, so the second parsed cell is satellite 64, signal 1C.
  const MSMCell& c1 = m->Cells[1];
  EXPECT_EQ(c1.SatelliteIndex, 1);
  EXPECT_EQ(c1.SignalIndex, 0);
  EXPECT_EQ(c1.SatelliteID, 64);
  EXPECT_EQ(c1.Band, "L1C");
  EXPECT_DOUBLE_EQ(c1.CNR, 1023 * 0.0625);
  const MSMCell& c2 = m->Cells[2];
  EXPECT_EQ(c2.SignalIndex, 1);
  EXPECT_EQ(c2.SignalID, 32);
  EXPECT_EQ(c2.CNRRaw, 0);
  EXPECT_EQ(c2.CNR, 0.0);
  EXPECT_TRUE(c2.Valid);
}

TEST(ParseMSMPayload, CNScaleAndLayoutPerLevel) {
  struct Case {
    int type;
    std::uint16_t raw;
    double cnr;
  };
  for (const Case& c :
       {Case{1074, 45, 45.0}, Case{1095, 63, 63.0}, Case{1126, 800, 50.0}, Case{1117, 456, 28.5}}) {
    SCOPED_TRACE(c.type);
    // Three satellites and two signals with one cell missing: every skip is multiplied out.
    const auto payload = build({.type = c.type,
                                .satMask = satSlots({2, 5, 9}),
                                .sigMask = sigSlots({22, 24}),
                                .cells = {true, true, false, true, true, true},
                                .cn = {c.raw, c.raw, c.raw, c.raw, c.raw}});
    auto m = ParseMSMPayload(payload);
    ASSERT_TRUE(m) << m.error().Text();
    EXPECT_EQ(m->Version, c.type % 10);
    ASSERT_EQ(m->Cells.size(), 5u);
    for (const MSMCell& cell : m->Cells) {
      EXPECT_EQ(cell.CNRRaw, c.raw);
      EXPECT_DOUBLE_EQ(cell.CNR, c.cnr);
    }
    EXPECT_EQ(m->Cells[2].SatelliteID, 5);
    EXPECT_EQ(m->Cells[2].SignalID, 24);
  }
}

TEST(ParseMSMPayload, GLONASSEpochAndGalileoUnknownSlot) {
  auto glo = ParseMSMPayload(build({.type = 1084,
                                    .epoch = (1u << 27) - 2,
                                    .dayOfWeek = 6,
                                    .multiple = true,
                                    .satMask = satSlots({24}),
                                    .sigMask = sigSlots({2, 9})}));
  ASSERT_TRUE(glo) << glo.error().Text();
  EXPECT_EQ(glo->RawEpochBits, 27);
  EXPECT_EQ(glo->RawEpoch, (1u << 27) - 2);
  EXPECT_EQ(glo->GLONASSDayOfWeek, 6);
  EXPECT_TRUE(glo->MultipleMessage);
  EXPECT_EQ(glo->Constellation, "GLO");
  EXPECT_EQ(glo->TimeSystem, "GLOT");
  EXPECT_EQ(glo->GNSSID, 1);
  EXPECT_EQ(glo->Signals[1].Band, "G2P");

  auto gal = ParseMSMPayload(
      build({.type = 1097, .satMask = satSlots({36}), .sigMask = sigSlots({7, 15}), .cn = {640}}));
  ASSERT_TRUE(gal) << gal.error().Text();
  EXPECT_EQ(gal->GLONASSDayOfWeek, 0);
  ASSERT_EQ(gal->Signals.size(), 2u);
  EXPECT_EQ(gal->Signals[0].SignalID, 7);
  EXPECT_EQ(gal->Signals[0].Code, "");
  EXPECT_EQ(gal->Signals[0].Band, "");
  EXPECT_EQ(gal->Signals[1].Band, "E5bQ");
  ASSERT_EQ(gal->Cells.size(), 2u);
  EXPECT_EQ(gal->Cells[0].SignalID, 7);
  EXPECT_EQ(gal->Cells[0].Code, "");
  EXPECT_DOUBLE_EQ(gal->Cells[0].CNR, 40.0);
}

TEST(ParseMSMPayload, RefusedMessages) {
  const std::uint32_t one = sigSlots({2});
  struct Case {
    Fixture fixture;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{.type = 1073, .satMask = 1, .sigMask = one}, "rtcm: unsupported MSM message type 1073"},
      {{.type = 1071, .satMask = 1, .sigMask = one}, "rtcm: unsupported MSM message type 1071"},
      {{.type = 1078, .satMask = 1, .sigMask = one}, "rtcm: unsupported MSM message type 1078"},
      {{.type = 1005, .satMask = 1, .sigMask = one}, "rtcm: unsupported MSM message type 1005"},
      {{.type = 1147, .satMask = 1, .sigMask = one}, "rtcm: unsupported MSM message type 1147"},
      {{.type = 1077, .satMask = 0, .sigMask = one}, "rtcm: MSM has no satellites or signals"},
      {{.type = 1077, .satMask = 1, .sigMask = 0}, "rtcm: MSM has no satellites or signals"},
      {{.type = 1074, .satMask = firstSlots(13), .sigMask = sigSlots({1, 2, 3, 4, 5})},
       "rtcm: MSM cell mask too large: 65"},
      {{.type = 1077, .satMask = firstSlots(64), .sigMask = ~0u},
       "rtcm: MSM cell mask too large: 2048"},
  };
  for (const Case& c : cases) {
    auto m = ParseMSMPayload(build(c.fixture));
    ASSERT_FALSE(m) << c.err;
    EXPECT_EQ(m.error().Text(), c.err);
  }
}

TEST(ParseMSMPayload, SixtyFourCellsAreAccepted) {
  std::vector<std::uint16_t> cn(64);
  for (std::size_t i = 0; i < cn.size(); ++i) cn[i] = static_cast<std::uint16_t>(i);
  const auto payload = build({.type = 1124,
                              .satMask = firstSlots(8) >> 20,
                              .sigMask = sigSlots({2, 3, 4, 8, 9, 10, 14, 30}),
                              .cn = cn});
  auto m = ParseMSMPayload(payload);
  ASSERT_TRUE(m) << m.error().Text();
  ASSERT_EQ(m->Cells.size(), 64u);
  EXPECT_EQ(m->Satellites.front().SatelliteID, 21);
  EXPECT_EQ(m->Cells[63].SatelliteID, 28);
  EXPECT_EQ(m->Cells[63].Band, "B1CD");
  EXPECT_EQ(m->Cells[63].CNRRaw, 63);
  EXPECT_EQ(m->Cells[9].Code, "2Q");

  // The cell mask is read one bit per cell: a cut inside it names the first missing cell bit.
  auto cut = ParseMSMPayload(std::span(payload).first(25));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Text(), "rtcm: truncated MSM payload at bit 200");
}

TEST(ParseMSMPayload, TruncationNamesTheReadThatRanOut) {
  // MSM7, 2 satellites x 2 signals, 3 cells. Bits: header 0-168, cell mask 169-172, satellite
  // data 173-244, fields before C/N0 245-409, C/N0 410-439, phase-range rates 440-484.
  const auto payload = build({.type = 1077,
                              .satMask = satSlots({3, 4}),
                              .sigMask = sigSlots({2, 3}),
                              .cells = {true, true, true, false}});
  ASSERT_EQ(payload.size(), 61u);
  ASSERT_TRUE(ParseMSMPayload(payload));
  struct Case {
    std::size_t bytes;
    int bit;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 0}, Case{2, 12}, Case{6, 24}, Case{21, 137}, Case{22, 173},
        Case{31, 245}, Case{52, 410}, Case{53, 420}, Case{55, 440}, Case{60, 440}}) {
    auto m = ParseMSMPayload(std::span(payload).first(c.bytes));
    ASSERT_FALSE(m) << c.bytes << " bytes";
    EXPECT_EQ(m.error().Text(), fmt::format("rtcm: truncated MSM payload at bit {}", c.bit))
        << c.bytes << " bytes";
  }
}

TEST(ParseMSM, ChecksTheFrame) {
  const auto payload = build({.type = 1087, .satMask = 1, .sigMask = sigSlots({2})});
  const auto good = testing::Frame(payload);
  auto msg = [](std::vector<std::uint8_t> data) {
    RTCMMessage m;
    m.Data = std::move(data);
    return m;
  };

  auto ok = msg(good);
  ASSERT_TRUE(ParseMSM(&ok));
  EXPECT_EQ(ParseMSM(&ok)->Satellites[0].SatelliteID, 64);

  auto reserved = good;
  reserved[1] |= 0x04;
  auto longer = good;
  longer.push_back(0);
  auto shorter = good;
  shorter.pop_back();
  auto badPreamble = good;
  badPreamble[0] = 0xD2;
  struct Case {
    std::vector<std::uint8_t> data;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{0xD3, 0x00, 0x01, 0x00, 0x00}, "rtcm: invalid frame"},
      {badPreamble, "rtcm: invalid frame"},
      {reserved, "rtcm: invalid frame"},
      {testing::Frame({0x43}), "rtcm: incomplete frame"},
      {longer, "rtcm: incomplete frame"},
      {shorter, "rtcm: incomplete frame"},
      {testing::Frame(payload, /*corruptCRC=*/true), "rtcm: invalid frame CRC24Q"},
      {testing::Frame({0x3E, 0xD0, 0x00}), "rtcm: unsupported MSM message type 1005"},
  };
  for (const Case& c : cases) {
    auto m = msg(c.data);
    auto r = ParseMSM(&m);
    ASSERT_FALSE(r) << c.err;
    EXPECT_EQ(r.error().Text(), c.err);
  }
  auto none = ParseMSM(nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "rtcm: nil message");
}

// Every MSM4-7 frame of the real captures parses, except the empty QZSS and NavIC messages of
// a station that sees none of those satellites; the satellites seen per system and the C/N0
// values are what the receivers reported.
TEST(ParseMSM, RealCaptures) {
  struct Case {
    std::string file;
    int parsed;
    std::set<int> empty;                    // message numbers refused as empty
    std::map<std::string, int> satellites;  // distinct satellites per constellation
  };
  const std::vector<Case> cases = {
      {"swift_week-rollover-STR24.rtcm3",
       5669,
       {},
       {{"GPS", 15}, {"GLO", 10}, {"GAL", 9}, {"QZSS", 1}, {"BDS", 11}}},
      {"pygnssutils_ntrip_encode_none.bin",
       131,
       {},
       {{"GPS", 9}, {"GLO", 8}, {"GAL", 7}, {"BDS", 10}}},
      {"pyrtcm_NTRIP-USCL00CHL0.log",
       10,
       {1116, 1117, 1136, 1137},
       {{"GPS", 10}, {"GLO", 8}, {"GAL", 7}, {"SBAS", 2}, {"BDS", 11}}},
      {"pygnssutils_pygpsdata-rtcm3.log",
       632,
       {},
       {{"GPS", 10}, {"GLO", 7}, {"GAL", 5}, {"BDS", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto capture = testing::ReadCapture(c.file);
    Parser p;
    int parsed = 0;
    std::set<int> empty;
    std::map<std::string, std::set<int>> seen;
    double lo = 1e9, hi = 0;
    for (std::uint8_t b : capture) {
      FeedResult r = p.Feed(b);
      if (!r.message || SystemForMessageType(r.message->Type) == System{0} ||
          r.message->Type % 10 < 4) {
        continue;
      }
      auto m = ParseMSM(&*r.message);
      if (!m && m.error().Text() == "rtcm: MSM has no satellites or signals") {
        empty.insert(r.message->Type);
        continue;
      }
      ASSERT_TRUE(m) << r.message->Type << ": " << m.error().Text();
      ++parsed;
      EXPECT_EQ(m->MessageType, r.message->Type);
      EXPECT_EQ(m->Cells.size(), static_cast<std::size_t>(m->ValidCellCount));
      for (const MSMCell& cell : m->Cells) {
        seen[cell.Constellation].insert(cell.SatelliteID);
        lo = std::min(lo, cell.CNR);
        hi = std::max(hi, cell.CNR);
      }
    }
    EXPECT_EQ(parsed, c.parsed);
    EXPECT_EQ(empty, c.empty);
    EXPECT_GE(lo, 10.0);
    EXPECT_LE(hi, 60.0);
    std::map<std::string, int> counts;
    for (const auto& [name, ids] : seen) counts[name] = static_cast<int>(ids.size());
    EXPECT_EQ(counts, c.satellites);
  }
}

}  // namespace
}  // namespace tervik::rtcm
