/*
 * Checks the system tables against one row per system: both name lookups, the GNSS ID in both
 * directions and the MSM number range must agree. Values outside the tables must give empty names,
 * ID 0 or System{0}. A second test checks signal slots, including empty ones, SBAS codes without a
 * band and a value that names no system.
 */
#include "tervik/protocol/rtcm/systems.h"

#include <gtest/gtest.h>

namespace tervik::rtcm {
namespace {

TEST(Systems, NamesIDsAndMessageNumbers) {
  struct Row {
    System system;
    int msm1;
    std::string_view constellation, timeSystem;
    std::uint8_t gnssID;
  };
  const Row rows[] = {
      {System::GPS, 1071, "GPS", "GPST", 0},      {System::GLONASS, 1081, "GLO", "GLOT", 1},
      {System::Galileo, 1091, "GAL", "GST", 2},   {System::QZSS, 1111, "QZSS", "QZSST", 4},
      {System::SBAS, 1101, "SBAS", "SBAST", 3},   {System::BeiDou, 1121, "BDS", "BDT", 5},
      {System::NavIC, 1131, "NavIC", "IRNST", 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.constellation);
    EXPECT_EQ(ConstellationName(r.system), r.constellation);
    EXPECT_EQ(TimeSystemName(r.system), r.timeSystem);
    EXPECT_EQ(GNSSID(r.system), r.gnssID);
    EXPECT_EQ(SystemForGNSSID(r.gnssID), r.system);
    // msm1 and msm1 + 6 are MSM1 and MSM7, the ends of each range; for GPS, 1070 and 1078 lie just
    // outside it and must give System{0}.
    EXPECT_EQ(SystemForMessageType(r.msm1), r.system);
    EXPECT_EQ(SystemForMessageType(r.msm1 + 6), r.system);
    EXPECT_EQ(SystemForMessageType(r.msm1 - 1), System{0});
    EXPECT_EQ(SystemForMessageType(r.msm1 + 7), System{0});
  }
  // System{3} is the GPS and GLONASS bits together, which names no system; its ID 0 equals GPS's,
  // so ID 0 alone does not show a named system.
  EXPECT_EQ(GNSSID(System{3}), 0);
  EXPECT_EQ(ConstellationName(System{128}), "");
  EXPECT_EQ(SystemForGNSSID(7), System{0});
  EXPECT_EQ(SystemForMessageType(1005), System{0});
}

TEST(Systems, SignalDefinitions) {
  struct Case {
    System system;
    std::uint8_t slot;
    std::string code, band;
  };
  const Case cases[] = {
      {System::GPS, 2, "1C", "L1C"},
      {System::GPS, 15, "2S", "L2CM"},
      {System::GPS, 32, "1X", "L1X"},
      {System::GPS, 1, "", ""},
      {System::GLONASS, 9, "2P", "G2P"},
      {System::GLONASS, 10, "", ""},
      {System::Galileo, 7, "", ""},
      {System::Galileo, 24, "5X", "E5aX"},
      {System::Galileo, 18, "8I", "E5I"},
      {System::SBAS, 2, "1C", ""},
      {System::QZSS, 15, "2S", "L2S"},
      {System::QZSS, 9, "6S", "L6S"},
      {System::BeiDou, 4, "2X", "B1I+Q"},
      {System::BeiDou, 23, "5P", "B2a"},
      {System::NavIC, 22, "5A", "L5A"},
      {System::NavIC, 2, "", ""},
      {System{0}, 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.system) << "/" << int(c.slot));
    SignalDefinition def = SignalDefinitionFor(c.system, c.slot);
    // ID echoes the requested slot even where the slot has no code.
    EXPECT_EQ(def.ID, c.slot);
    EXPECT_EQ(def.Code, c.code);
    EXPECT_EQ(def.Band, c.band);
    EXPECT_EQ(SignalCode(c.system, c.slot), c.code);
  }
}

}  // namespace
}  // namespace tervik::rtcm
