#include "tervik/protocol/nmea/gga.h"

#include <gtest/gtest.h>

#include <map>

#include "tervik/protocol/nmea/test_lines.h"

namespace tervik::nmea {
namespace {

using testing::WithChecksum;

using Fields = std::vector<std::string>;

const Fields kGood = {"123519.00", "4807.038", "N", "01131.000", "E", "4",   "08",
                      "0.9",       "545.4",    "M", "46.9",      "M", "1.5", "0031"};

std::string gga(const Fields& f, const std::string& type = "GNGGA") {
  std::string body = type;
  for (const std::string& field : f) body += "," + field;
  return WithChecksum(body);
}

Fields with(std::size_t index, std::string value) {
  Fields f = kGood;
  f[index] = std::move(value);
  return f;
}

TEST(ParseGGA, ReadsEveryField) {
  auto g = ParseGGA(gga(kGood));
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_EQ(g->Time, "123519.00");
  EXPECT_DOUBLE_EQ(g->Latitude, 48 + 7.038 / 60);
  EXPECT_EQ(g->LatDir, "N");
  EXPECT_DOUBLE_EQ(g->Longitude, 11 + 31.0 / 60);
  EXPECT_EQ(g->LonDir, "E");
  EXPECT_EQ(g->Quality, 4);
  EXPECT_EQ(g->NumSats, 8);
  EXPECT_DOUBLE_EQ(g->HDOP, 0.9);
  EXPECT_DOUBLE_EQ(g->Altitude, 545.4);
  EXPECT_EQ(g->AltUnit, "M");
  EXPECT_DOUBLE_EQ(g->GeoidSep, 46.9);
  EXPECT_EQ(g->GeoidUnit, "M");
  EXPECT_DOUBLE_EQ(g->DGPSAge, 1.5);
  EXPECT_EQ(g->DGPSStaID, "0031");

  Fields sw = kGood;
  sw[2] = "S";
  sw[4] = "W";
  g = ParseGGA(gga(sw, "GPGGA"));
  ASSERT_TRUE(g);
  EXPECT_DOUBLE_EQ(g->Latitude, -(48 + 7.038 / 60));
  EXPECT_DOUBLE_EQ(g->Longitude, -(11 + 31.0 / 60));
}

TEST(ParseGGA, LenientAboutValues) {
  // Empty and unparsable numbers are 0; directions other than exactly "S"/"W" do not negate.
  auto g = ParseGGA("$GPGGA,,4807.038,s,abc,W,x,,,1e3,,NaN0,,,");
  ASSERT_TRUE(g) << g.error().Text();
  EXPECT_DOUBLE_EQ(g->Latitude, 48 + 7.038 / 60);
  EXPECT_EQ(g->Longitude, 0.0);
  EXPECT_EQ(g->Quality, 0);
  EXPECT_EQ(g->NumSats, 0);
  EXPECT_EQ(g->Altitude, 1000.0);
  EXPECT_EQ(g->GeoidSep, 0.0);
  EXPECT_EQ(g->LatDir, "s");

  const std::pair<std::string, std::string> refused[] = {
      {gga(kGood, "GPGSA"), "not a GGA sentence"},
      {gga(Fields(kGood.begin(), kGood.end() - 1)), "not enough fields in GGA sentence"},
      {"$GPGGA,1,2*00", "checksum mismatch: got 00, expected 55"},
      {"$GPGG", "sentence too short"},
  };
  for (const auto& [line, err] : refused) {
    auto r = ParseGGA(line);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().Text(), err);
  }
}

TEST(Position, Checks) {
  struct Case {
    std::string line;
    std::string err;  // empty: accepted
  };
  std::string noChecksum = gga(kGood);
  noChecksum.resize(noChecksum.size() - 3);
  std::string badChecksum = gga(kGood);
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  const std::vector<Case> cases = {
      {gga(kGood), ""},
      {noChecksum, "missing checksum"},
      {noChecksum + "*1", "missing checksum"},
      {badChecksum, "checksum mismatch: got " + badChecksum.substr(badChecksum.size() - 2) +
                        ", expected " + gga(kGood).substr(badChecksum.size() - 2)},
      {"$GP,1*" + CalculateSentenceChecksum("GP,1"), "invalid sentence type"},
      {gga(kGood, "GNGSA"), "not a complete GGA"},
      {gga(Fields(kGood.begin(), kGood.end() - 1)), "not a complete GGA"},
      // Fields that must be finite numbers, in the order checked.
      {gga({"", "", "", "", "", "0", "", "", "", "M", "", "M", "", ""}), "invalid GGA field 0"},
      {gga(with(1, "")), "invalid GGA field 1"},
      {gga(with(1, "NaN")), "invalid GGA field 1"},
      {gga(with(3, "1e999")), "invalid GGA field 3"},
      {gga(with(5, "")), "invalid GGA field 5"},
      {gga(with(6, "x")), "invalid GGA field 6"},
      {gga(with(8, "inf")), "invalid GGA field 8"},
      {gga(with(10, " 46.9")), "invalid GGA field 10"},
      // Coordinates.
      {gga(with(1, "4860.000")), "invalid coordinate"},
      {gga(with(1, "9000.000")), ""},
      {gga(with(1, "9000.001")), "invalid coordinate"},
      {gga(with(1, "-4807.038")), "invalid coordinate"},
      {gga(with(2, "n")), "invalid coordinate"},
      {gga(with(2, "")), "invalid coordinate"},
      {gga(with(2, "NS")), "invalid coordinate"},
      {gga(with(2, "E")), "invalid coordinate"},
      {gga(with(3, "18000.0")), ""},
      {gga(with(3, "18000.01")), "invalid coordinate"},
      {gga(with(3, "17959.99")), ""},
      {gga(with(4, "W")), ""},
      {gga(with(4, "w")), "invalid coordinate"},
      // Time of day.
      {gga(with(0, "235959.99")), ""},
      {gga(with(0, "236000")), "invalid UTC"},
      {gga(with(0, "240000")), "invalid UTC"},
      {gga(with(0, "120060")), "invalid UTC"},
      {gga(with(0, "-1")), "invalid UTC"},
      {gga(with(0, "0")), ""},
      // Fix quality and satellites.
      {gga(with(5, "0")), "no valid fix"},
      {gga(with(5, "9")), "no valid fix"},
      {gga(with(5, "1.0")), "no valid fix"},
      {gga(with(5, "8")), ""},
      {gga(with(6, "-1")), "invalid satellite count"},
      {gga(with(6, "8.0")), "invalid satellite count"},
      {gga(with(6, "0")), ""},
      // Height units.
      {gga(with(9, "m")), "height units must be metres"},
      {gga(with(11, "")), "height units must be metres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto p = Position(c.line);
    if (c.err.empty()) {
      ASSERT_TRUE(p) << p.error().Text();
      auto lenient = ParseGGA(c.line);
      ASSERT_TRUE(lenient);
      EXPECT_EQ(p->Latitude, lenient->Latitude);
      EXPECT_EQ(p->Time, lenient->Time);
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().Text(), c.err);
    }
  }
}

// Fix qualities and Position verdicts over the real logs.
TEST(Position, RealLogs) {
  struct Case {
    std::string log;
    std::map<int, int> qualities;         // of the accepted positions
    std::map<std::string, int> refusals;  // Position errors
  };
  const std::vector<Case> cases = {
      {"gpsd_nmea-rtk.log", {{4, 18}, {2, 104}}, {}},
      {"gpsd_ublox-zed-f9p-nmea.log", {{1, 29}}, {}},
      {"gpsd_skytraq-PX1172RH_DS.log", {{5, 9}}, {}},
      {"gpsd_hemi.log", {{1, 21}}, {{"invalid GGA field 0", 194}}},
      // This receiver leaves the geoid separation empty, so none of its fixes is usable.
      {"gpsd_unicore-um621.log", {}, {{"invalid GGA field 10", 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    std::map<int, int> qualities;
    std::map<std::string, int> refusals;
    for (const std::string& line : testing::LogLines(c.log)) {
      auto type = SentenceType(line);
      if (!type || !type->ends_with("GGA")) continue;
      auto p = Position(line);
      if (p) {
        ++qualities[p->Quality];
        EXPECT_GE(p->NumSats, 0);
      } else {
        ++refusals[p.error().Text()];
      }
    }
    EXPECT_EQ(qualities, c.qualities);
    EXPECT_EQ(refusals, c.refusals);
  }
}

}  // namespace
}  // namespace tervik::nmea
