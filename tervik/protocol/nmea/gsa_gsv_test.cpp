#include <gtest/gtest.h>

#include <map>

#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/test_lines.h"

namespace tervik::nmea {
namespace {

using testing::WithChecksum;

TEST(ParseGSV, BlocksAndSignalID) {
  const std::string head = "GPGSV,3,1,12";
  const std::string blocks = ",05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11";
  struct Case {
    std::string extra;
    std::size_t satellites;
    std::string signalID;
  };
  // 19 fields: four blocks; 20: the last is the signal ID; 21 and 22: a cut-off block, ignored.
  for (const Case& c :
       {Case{"", 4, ""}, Case{", 1 ", 4, "1"}, Case{",16,11", 4, ""}, Case{",16,11,248", 4, ""},
        Case{",16,11,248,10", 5, ""}, Case{",16,11,248,10,8", 5, "8"}}) {
    SCOPED_TRACE(c.extra);
    auto g = ParseGSV(WithChecksum(head + blocks + c.extra));
    ASSERT_TRUE(g) << g.error().Text();
    EXPECT_EQ(g->Satellites.size(), c.satellites);
    EXPECT_EQ(g->SignalID, c.signalID);
  }

  auto g = ParseGSV(WithChecksum("GBGSV,2,2,07,05,06,110,,,24,284,34,13,,,29"));
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_EQ(g->Talker, "GB");
  EXPECT_EQ(g->TotalMessages, 2);
  EXPECT_EQ(g->MessageNumber, 2);
  EXPECT_EQ(g->SatsInView, 7);
  // The block without an ID is skipped; an empty SNR is -1, empty angles 0.
  ASSERT_EQ(g->Satellites.size(), 2u);
  EXPECT_EQ(g->Satellites[0].ID, "05");
  EXPECT_EQ(g->Satellites[0].Elevation, 6);
  EXPECT_EQ(g->Satellites[0].Azimuth, 110);
  EXPECT_EQ(g->Satellites[0].SNR, -1);
  EXPECT_EQ(g->Satellites[1].ID, "13");
  EXPECT_EQ(g->Satellites[1].Elevation, 0);
  EXPECT_EQ(g->Satellites[1].Azimuth, 0);
  EXPECT_EQ(g->Satellites[1].SNR, 29);

  auto bare = ParseGSV("$GLGSV,x,1,");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->TotalMessages, 0);
  EXPECT_TRUE(bare->Satellites.empty());

  const std::pair<std::string, std::string> refused[] = {
      {WithChecksum("GPGSA,3,1,12"), "not a GSV sentence"},
      {WithChecksum("GPGSV,3,1"), "not enough fields in GSV sentence"},
      {"GPGSV,3,1,12", "invalid start character"},
  };
  for (const auto& [line, err] : refused) {
    auto r = ParseGSV(line);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().Text(), err);
  }
}

TEST(ParseGSA, FieldsAndSystemID) {
  auto g = ParseGSA(WithChecksum("GNGSA,A,3,13,16,,15,,,,,,,,08,1.05,0.64,0.83, 1 "));
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_EQ(g->Talker, "GN");
  EXPECT_EQ(g->SystemID, "1");
  EXPECT_EQ(g->Mode1, "A");
  EXPECT_EQ(g->Mode2, 3);
  EXPECT_EQ(g->SatIDs, (std::vector<std::string>{"13", "16", "15", "08"}));
  EXPECT_DOUBLE_EQ(g->PDOP, 1.05);
  EXPECT_DOUBLE_EQ(g->HDOP, 0.64);
  EXPECT_DOUBLE_EQ(g->VDOP, 0.83);

  g = ParseGSA(WithChecksum("GPGSA,M,,,,,,,,,,,,,,,x,"));
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_EQ(g->Talker, "GP");
  EXPECT_EQ(g->SystemID, "");
  EXPECT_EQ(g->Mode2, 0);
  EXPECT_TRUE(g->SatIDs.empty());
  EXPECT_EQ(g->HDOP, 0.0);

  const std::pair<std::string, std::string> refused[] = {
      {WithChecksum("GPGSV,A,3,,,,,,,,,,,,,1,2,3"), "not a GSA sentence"},
      {WithChecksum("GPGSA,A,3,,,,,,,,,,,,,1,2"), "not enough fields in GSA sentence"},
      {"$GPGSA,A,3*00", "checksum mismatch: got 00, expected 30"},
  };
  for (const auto& [line, err] : refused) {
    auto r = ParseGSA(line);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().Text(), err);
  }
}

// Every GSV and GSA of the real logs parses; signal and system IDs appear where the receivers
// wrote them, and C/N0 values are plausible.
TEST(GSVAndGSA, RealLogs) {
  struct Case {
    std::string log;
    int gsv, gsvWithSignal, gsa, gsaWithSystem;
  };
  const Case cases[] = {
      // 87 of the BeiDou GSV carry the signal ID field empty.
      {"gpsd_ublox-zed-f9p-nmea.log", 696, 609, 116, 116},
      {"gpsd_unicore-um621.log", 480, 480, 100, 100},
      {"gpsd_skytraq-PX1172RH_DS.log", 42, 42, 36, 36},
      {"gpsd_gpsdf.log", 255, 0, 306, 0},
      // Sentences with and without the signal ID, mixed.
      {"gpsd_quectelLC79D.log", 248, 67, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    int gsv = 0, gsvWithSignal = 0, gsa = 0, gsaWithSystem = 0;
    for (const std::string& line : testing::LogLines(c.log)) {
      auto type = SentenceType(line);
      if (!type) continue;
      if (type->ends_with("GSV")) {
        auto g = ParseGSV(line);
        ASSERT_TRUE(g) << line << ": " << g.error().Text();
        ++gsv;
        gsvWithSignal += g->SignalID.empty() ? 0 : 1;
        EXPECT_EQ(g->Talker, type->substr(0, 2));
        for (const GSVSat& s : g->Satellites) {
          EXPECT_TRUE(s.SNR == -1 || (s.SNR >= 0 && s.SNR <= 60)) << line;
          EXPECT_LE(s.Elevation, 90) << line;
        }
      } else if (type->ends_with("GSA")) {
        auto g = ParseGSA(line);
        ASSERT_TRUE(g) << line << ": " << g.error().Text();
        ++gsa;
        gsaWithSystem += g->SystemID.empty() ? 0 : 1;
        EXPECT_LE(g->SatIDs.size(), 12u);
      }
    }
    EXPECT_EQ(gsv, c.gsv);
    EXPECT_EQ(gsvWithSignal, c.gsvWithSignal);
    EXPECT_EQ(gsa, c.gsa);
    EXPECT_EQ(gsaWithSystem, c.gsaWithSystem);
  }
}

}  // namespace
}  // namespace tervik::nmea
