#include "tervik/receiver/satellite_tracker.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tervik/receiver/test_frames.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using testing::NMEALine;
using testing::ToBytes;

const Time kT0 = Time::FromUnixNano(1'700'000'000'000'000'000);

std::unique_ptr<SatelliteTracker> tracker(Protocol source, std::optional<std::uint16_t> station = {}) {
  auto t = SatelliteTracker::New({.Source = source, .MaxAge = 10s, .StationID = station});
  EXPECT_TRUE(t);
  return std::move(*t);
}

Frame nmea(std::string_view body, Time at = kT0, std::uint64_t errors = 0) {
  return Frame{.Protocol = Protocol::NMEA, .Data = ToBytes(NMEALine(body)), .Timestamp = at, .NMEAErrors = errors};
}

Frame msm(int type, int station, std::uint32_t epoch, std::initializer_list<int> sats, Time at = kT0) {
  auto payload = rtcm::testing::build({.type = type,
                                       .station = station,
                                       .epoch = epoch,
                                       .satMask = rtcm::testing::satSlots(sats),
                                       .sigMask = rtcm::testing::sigSlots({2})});
  return Frame{.Protocol = Protocol::RTCM,
               .ID = static_cast<std::uint16_t>(type),
               .Data = testing::RTCMFrame(payload),
               .Timestamp = at};
}

std::vector<std::string> keys(const std::vector<Satellite>& sats) {
  std::vector<std::string> out;
  for (const auto& s : sats) out.push_back(s.Key);
  return out;
}

TEST(SatelliteTrackerTest, OptionsAreChecked) {
  EXPECT_EQ(SatelliteTracker::New({.Source = Protocol::ALS}).error().Text(), "satellites: select NMEA or RTCM");
  EXPECT_EQ(SatelliteTracker::New({.Source = Protocol::NMEA, .MaxAge = -1s}).error().Text(),
            "satellites: negative duration");
  EXPECT_EQ(SatelliteTracker::New({.Source = Protocol::RTCM, .StationID = 4096}).error().Text(),
            "satellites: invalid station");
}

TEST(SatelliteTrackerTest, NormalizesNMEANumbers) {
  struct Case {
    std::string_view talker, system;
    int raw;
    std::string key;
    int id;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"GP", "", 33, "SBAS:120", 120},   {"GN", "", 65, "GLO:1", 1},
           {"GQ", "", 3, "QZSS:195", 195},    {"GN", "", 12, "unknown:GN::12", 12},
           {"GP", "", 131, "SBAS:131", 131},  {"GN", "3", 301, "GAL:1", 1},
           {"GB", "", 201, "BDS:1", 1},       {"GN", "", 402, "NavIC:2", 2},
           {"GP", "", 99, "unknown:GP::99", 99}, {"QZ", "", 193, "unknown:QZ::193", 193},
           {"GN", "4", 64, "unknown:GN:4:64", 64}}) {
    Satellite s = NormalizeNMEASatellite(c.talker, c.system, c.raw);
    EXPECT_EQ(s.Key, c.key) << c.talker << " " << c.raw;
    EXPECT_EQ(s.ID, c.id) << c.key;
    EXPECT_EQ(s.RawID, c.raw);
  }
}

TEST(SatelliteTrackerTest, GSVRoundIsPublishedOnlyWhole) {
  auto t = tracker(Protocol::NMEA);
  EXPECT_FALSE(t->Update(nmea("GPGSV,3,1,09,01,10,100,40,02,10,100,40,03,10,100,40,04,10,100,40")));
  EXPECT_EQ(t->Update(nmea("GPGSV,3,3,09,09,10,100,40")).Text(), "satellites: incomplete GSV round");
  EXPECT_FALSE(t->Snapshot(kT0).InViewAvailable);

  EXPECT_FALSE(t->Update(nmea("GPGSV,3,1,09,01,10,100,40,02,10,100,40,03,10,100,40,04,10,100,40")));
  EXPECT_FALSE(t->Update(nmea("GPGSV,3,2,09,05,10,100,40,06,10,100,40,07,10,100,40,08,10,100,40")));
  EXPECT_FALSE(t->Snapshot(kT0).InViewAvailable);
  EXPECT_FALSE(t->Update(nmea("GPGSV,3,3,09,09,10,100,40")));
  SatelliteSnapshot s = t->Snapshot(kT0);
  EXPECT_TRUE(s.InViewAvailable);
  EXPECT_EQ(s.InViewCount, 9);
  EXPECT_FALSE(s.UsedAvailable);
}

TEST(SatelliteTrackerTest, DamagedGSVIsRefused) {
  struct Case {
    std::string body, err;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"GPGSV,1,1,02,05,10,100,40", "satellites: GSV count mismatch"},
           {"GPGSV,1,1,02,05,10,100,40,05,10,100,40", "satellites: duplicate GSV satellite"},
           {"GPGSV,1,1,01,X5,10,100,40", "satellites: invalid GSV ID"},
           {"GPGSV,1,1,01,1000,10,100,40", "satellites: invalid GSV ID"},
           {"GPGSV,a,1,01,05,10,100,40", "satellites: invalid GSV header"},
           {"GPGSV,1,2,01,05,10,100,40", "satellites: invalid GSV layout"},
           {"GPGSV,1,1,01,05,10,100,40,12", "satellites: invalid GSV layout"},
           {"GPGSV,1,1,01,05,10,100", "satellites: invalid GSV layout"},
       }) {
    auto t = tracker(Protocol::NMEA);
    EXPECT_EQ(t->Update(nmea(c.body)).Text(), c.err) << c.body;
    EXPECT_FALSE(t->Snapshot(kT0).InViewAvailable) << c.body;
  }
  auto t = tracker(Protocol::NMEA);
  Frame noChecksum{.Protocol = Protocol::NMEA, .Data = ToBytes("$GPGSV,1,1,01,05,10,100,40\r\n"), .Timestamp = kT0};
  EXPECT_EQ(t->Update(noChecksum).Text(), "satellites: checksum required");
}

TEST(SatelliteTrackerTest, SignalRoundsMergeBySatellite) {
  auto t = tracker(Protocol::NMEA);
  EXPECT_FALSE(t->Update(nmea("GPGSV,1,1,02,05,10,100,40,33,20,200,30,1")));
  EXPECT_FALSE(t->Update(nmea("GPGSV,1,1,02,05,10,100,40,07,20,200,30,8")));
  EXPECT_FALSE(t->Update(nmea("GQGSV,1,1,01,03,10,100,40")));
  EXPECT_EQ(keys(t->Snapshot(kT0).InView),
            (std::vector<std::string>{"GPS:5", "GPS:7", "QZSS:195", "SBAS:120"}));
}

TEST(SatelliteTrackerTest, GSARounds) {
  auto t = tracker(Protocol::NMEA);
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,05,07,,,,,,,,,,,1.0,1.0,1.0,1")));
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,66,,,,,,,,,,,,1.0,1.0,1.0,2")));
  EXPECT_FALSE(t->Snapshot(kT0).UsedAvailable);  // the round is still open
  EXPECT_FALSE(t->Update(nmea("GNGGA,,,,,,0,,,,,,,,")));
  EXPECT_EQ(keys(t->Snapshot(kT0).Used), (std::vector<std::string>{"GLO:2", "GPS:5", "GPS:7"}));

  // A decoder error between two sentences of a round spoils it; the next round is taken.
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,09,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 0)));
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,70,,,,,,,,,,,,1.0,1.0,1.0,2", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNGGA,,,,,,0,,,,,,,,", kT0, 1)));  // the spoiled round is dropped quietly
  EXPECT_EQ(t->Snapshot(kT0).UsedCount, 3);
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,09,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNRMC,,V,,,,,,,,,,N", kT0, 1)));
  EXPECT_EQ(keys(t->Snapshot(kT0).Used), (std::vector<std::string>{"GPS:9"}));

  // A GSV refused after it closed the round does not spoil the next GSA round, which arrives whole.
  EXPECT_TRUE(t->Update(nmea("GPGSV,2,2,05,09,00,100,30", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,11,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNRMC,,V,,,,,,,,,,N", kT0, 1)));
  EXPECT_EQ(keys(t->Snapshot(kT0).Used), (std::vector<std::string>{"GPS:11"}));
  // A refused GSA spoils its own round.
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,3,12,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 1)));
  EXPECT_TRUE(t->Update(nmea("GNGSA,A,3,X,,,,,,,,,,,,1.0,1.0,1.0,2", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNRMC,,V,,,,,,,,,,N", kT0, 1)));
  EXPECT_EQ(keys(t->Snapshot(kT0).Used), (std::vector<std::string>{"GPS:11"}));

  // No fix: an empty but available used set.
  EXPECT_FALSE(t->Update(nmea("GNGSA,A,1,,,,,,,,,,,,,,,,1", kT0, 1)));
  EXPECT_FALSE(t->Update(nmea("GNGGA,,,,,,0,,,,,,,,", kT0, 1)));
  SatelliteSnapshot s = t->Snapshot(kT0);
  EXPECT_TRUE(s.UsedAvailable);
  EXPECT_EQ(s.UsedCount, 0);

  EXPECT_EQ(t->Update(nmea("GNGSA,A,4,05,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 1)).Text(), "satellites: invalid GSA mode");
  EXPECT_EQ(t->Update(nmea("GNGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0,12", kT0, 1)).Text(),
            "satellites: invalid GSA system");
  EXPECT_EQ(t->Update(nmea("GNGSA,A,3,0,,,,,,,,,,,,1.0,1.0,1.0,1", kT0, 1)).Text(), "satellites: invalid GSA ID");
}

TEST(SatelliteTrackerTest, SetsExpire) {
  auto t = tracker(Protocol::NMEA);
  EXPECT_FALSE(t->Update(nmea("GPGSV,1,1,01,05,10,100,40")));
  EXPECT_FALSE(t->Update(nmea("GPGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0")));
  EXPECT_FALSE(t->Update(nmea("GPGGA,,,,,,0,,,,,,,,")));
  EXPECT_TRUE(t->Snapshot(kT0.Add(10s)).UsedAvailable);
  SatelliteSnapshot late = t->Snapshot(kT0.Add(10s + 1ms));
  EXPECT_FALSE(late.InViewAvailable);
  EXPECT_FALSE(late.UsedAvailable);
  EXPECT_EQ(late.InViewCount, 0);
}

TEST(SatelliteTrackerTest, RTCMEpochsAndStations) {
  auto t = tracker(Protocol::RTCM);
  EXPECT_FALSE(t->Update(msm(1077, 6, 1000, {5, 7})));
  EXPECT_FALSE(t->Update(msm(1074, 6, 1000, {9})));   // same epoch: merged
  EXPECT_FALSE(t->Update(msm(1127, 6, 1000, {21})));  // another constellation
  EXPECT_FALSE(t->Update(msm(1117, 6, 1000, {1})));
  SatelliteSnapshot s = t->Snapshot(kT0);
  EXPECT_EQ(keys(s.InView), (std::vector<std::string>{"BDS:21", "GPS:5", "GPS:7", "GPS:9", "QZSS:193"}));
  EXPECT_EQ(s.Used, s.InView);
  EXPECT_TRUE(s.HasStationID);
  EXPECT_EQ(s.StationID, 6);

  EXPECT_FALSE(t->Update(msm(1077, 6, 2000, {12})));  // next epoch replaces GPS only
  EXPECT_EQ(keys(t->Snapshot(kT0).InView), (std::vector<std::string>{"BDS:21", "GPS:12", "QZSS:193"}));
  EXPECT_EQ(t->Update(msm(1077, 7, 2000, {13})).Text(), "satellites: different RTCM station");
  EXPECT_FALSE(t->Update(msm(1005, 6, 0, {1})));  // not an MSM: no effect (built as MSM bits)
  EXPECT_EQ(t->Update(Frame{.Protocol = Protocol::RTCM, .Data = {0xD3, 0, 1}, .Timestamp = kT0}).Text(), "satellites: short RTCM");

  auto fixed = tracker(Protocol::RTCM, 5);
  EXPECT_EQ(fixed->Update(msm(1077, 6, 1000, {5})).Text(), "satellites: different RTCM station");
  EXPECT_FALSE(fixed->Snapshot(kT0).InViewAvailable);
  fixed->Reset();
  EXPECT_EQ(fixed->Snapshot(kT0).StationID, 5);
}

}  // namespace
}  // namespace tervik::receiver
