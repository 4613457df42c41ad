#include "internal/source/signals.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvex::source {
namespace {

using namespace std::chrono_literals;
using tervik::receiver::NormalizeMSMSatellite;
using tervik::receiver::NormalizeNMEASatellite;

TEST(SignalLabelTest, RowLabels) {
  struct Case {
    std::string system, satellite, label;
  };
  for (const Case& c : std::initializer_list<Case>{{"GN", "70", "R06"},
                                                   {"GN", "12", "G12"},
                                                   {"GN", "305", "E05"},
                                                   {"GN", "221", "C21"},
                                                   {"GN", "195", "J03"},
                                                   {"GN", "99", "?99"},
                                                   {"GL", "70", "R06"},
                                                   {"QZ", "195", "J03"},
                                                   {"BDS", "21", "C21"},
                                                   {"IRNSS", "5", "I05"},
                                                   {"SBAS", "120", "S120"}}) {
    EXPECT_EQ(SatelliteLabel(Signal{.System = c.system, .Satellite = c.satellite}), c.label)
        << c.system << " " << c.satellite;
  }
  EXPECT_EQ(SatelliteLabel(Signal{.System = "GN", .Satellite = "12", .Label = "S120"}), "S120");
}

TEST(SignalLabelTest, InventoryLabels) {
  EXPECT_EQ(InventoryLabel(NormalizeNMEASatellite("GP", "", 5)), "G05");
  EXPECT_EQ(InventoryLabel(NormalizeNMEASatellite("GQ", "", 3)), "J03");
  EXPECT_EQ(InventoryLabel(NormalizeNMEASatellite("GP", "", 33)), "S120");
  EXPECT_EQ(InventoryLabel(NormalizeMSMSatellite("NavIC", 4)), "I04");
  EXPECT_EQ(InventoryLabel(NormalizeNMEASatellite("GN", "", 12)), "?12");
}

TEST(SignalLabelTest, Matching) {
  const std::vector<tervik::receiver::Satellite> nmea = {NormalizeNMEASatellite("GN", "", 70),
                                                         NormalizeNMEASatellite("GP", "", 12)};
  // By raw number and talker, or by label unless the talker is GN.
  EXPECT_EQ(MatchSatellite(Signal{.Source = "NMEA", .System = "GN", .Satellite = "70"}, nmea), &nmea[0]);
  EXPECT_EQ(MatchSatellite(Signal{.Source = "NMEA", .System = "GL", .Satellite = "06"}, nmea), &nmea[0]);
  EXPECT_EQ(MatchSatellite(Signal{.Source = "NMEA", .System = "GN", .Satellite = "12"}, nmea), nullptr);

  const std::vector<tervik::receiver::Satellite> rtcm = {NormalizeMSMSatellite("NavIC", 5),
                                                         NormalizeMSMSatellite("QZSS", 3)};
  const std::string station = StationLabel(3);
  EXPECT_EQ(MatchSatellite(Signal{.Source = station, .System = "IRNSS", .Satellite = "05"}, rtcm), &rtcm[0]);
  EXPECT_EQ(MatchSatellite(Signal{.Source = station, .System = "QZSS", .Satellite = "03"}, rtcm), &rtcm[1]);
  EXPECT_EQ(MatchSatellite(Signal{.Source = station, .System = "GPS", .Satellite = "05"}, rtcm), nullptr);
}

TEST(SignalLabelTest, Usage) {
  const tervik::Time now = tervik::Time::FromUnixNano(1'700'000'000'000'000'000);
  Signal row{.Source = "NMEA", .Used = true, .UsageUpdated = now.Add(-11s)};
  EXPECT_EQ(row.Usage(now), std::make_pair(true, false));
  row.Frozen = true;
  EXPECT_EQ(row.Usage(now), std::make_pair(true, true));
  row = Signal{.Source = "NMEA", .Used = true, .UsageUpdated = now.Add(-9s)};
  EXPECT_EQ(row.Usage(now), std::make_pair(true, true));
  row.UsageUpdated = {};
  EXPECT_EQ(row.Usage(now), std::make_pair(true, false));
  EXPECT_EQ((Signal{.Source = StationLabel(1), .Used = true, .UsageUpdated = now}.Usage(now)),
            std::make_pair(false, false));
}

}  // namespace
}  // namespace korvex::source
