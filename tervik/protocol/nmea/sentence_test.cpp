#include "tervik/protocol/nmea/sentence.h"

#include <gtest/gtest.h>

#include <random>

#include "tervik/protocol/nmea/test_lines.h"

namespace tervik::nmea {
namespace {

using testing::WithChecksum;

// SentenceType must answer exactly as ParseNMEA does, and CheckedType as Checked does.
void expectSameAs(const ParsedSentence& parsed, std::optional<std::string_view> type,
                  std::string_view line) {
  if (parsed.err) {
    EXPECT_FALSE(type) << "line " << ::testing::PrintToString(std::string(line)) << ": "
                       << parsed.err.Text();
  } else {
    ASSERT_TRUE(type) << "line " << ::testing::PrintToString(std::string(line));
    EXPECT_EQ(*type, parsed.sentence.Type);
  }
}

void expectSameAsParse(std::string_view line) {
  expectSameAs(ParseNMEA(line), SentenceType(line), line);
  expectSameAs(Checked(line), CheckedType(line), line);
  SentenceView split;
  (void)SplitSentence(line, split);  // a failed split must give no type either
  expectSameAs(Checked(line), CheckedType(split), line);
}

TEST(CalculateSentenceChecksum, XorAsTwoUpperCaseDigits) {
  EXPECT_EQ(CalculateSentenceChecksum("GPGGA,,,,,,0,,,,M,,M,,"), "66");
  EXPECT_EQ(CalculateSentenceChecksum(""), "00");
  EXPECT_EQ(CalculateSentenceChecksum("\x0A"), "0A");
  EXPECT_EQ(CalculateSentenceChecksum("\xFF"), "FF");
}

TEST(ParseNMEA, Cases) {
  struct Case {
    std::string line;
    std::string err;  // empty: success
    std::string type;
    std::vector<std::string> fields;
    std::string checksum;
  };
  const std::string gga = WithChecksum("GPGGA,1,,2");
  const std::string lower = "$GPGSV,1,1,03*7a";
  const std::vector<Case> cases = {
      {gga, "", "GPGGA", {"1", "", "2"}, gga.substr(gga.size() - 2)},
      {lower, "", "GPGSV", {"1", "1", "03"}, "7a"},
      {"$GPGGA,1,2*00", "checksum mismatch: got 00, expected 55", "", {}, "00"},
      {"$GPGGA,1,2*55C", "checksum mismatch: got 55C, expected 55", "", {}, "55C"},
      {gga + "\r\n",
       "checksum mismatch: got " + gga.substr(gga.size() - 2) + "\r\n, expected " +
           gga.substr(gga.size() - 2),
       "",
       {},
       gga.substr(gga.size() - 2) + "\r\n"},
      // Unchecked: no "*", or fewer than two characters after the last one.
      {"$GPGGA,1,2", "", "GPGGA", {"1", "2"}, ""},
      {"$GPGGA,1,2*", "", "GPGGA", {"1", "2*"}, ""},
      {"$GPGGA,1,2*4", "", "GPGGA", {"1", "2*4"}, ""},
      // Only the last "*" counts; earlier ones are data.
      {WithChecksum("GPTXT,a*b,c"),
       "",
       "GPTXT",
       {"a*b", "c"},
       CalculateSentenceChecksum("GPTXT,a*b,c")},
      {WithChecksum("GP*GA,1"), "", "GP*GA", {"1"}, CalculateSentenceChecksum("GP*GA,1")},
      {"$GGA,1", "", "GGA", {"1"}, ""},
      {WithChecksum("GPGSA,,,"), "", "GPGSA", {"", "", ""}, CalculateSentenceChecksum("GPGSA,,,")},
      {"", "sentence too short", "", {}, ""},
      {"$GPGG", "sentence too short", "", {}, ""},
      {"GPGGA,1,2", "invalid start character", "", {}, ""},
      {"!AIVDM,1", "invalid start character", "", {}, ""},
      {"$GPGGA", "not enough fields", "", {}, ""},
      {"$GPGGA*4", "not enough fields", "", {}, ""},
      // Everything after the last "*" is the checksum, a trailing comma included.
      {WithChecksum("GPGGA") + ",",
       "checksum mismatch: got " + CalculateSentenceChecksum("GPGGA") + ",, expected " +
           CalculateSentenceChecksum("GPGGA"),
       "",
       {},
       CalculateSentenceChecksum("GPGGA") + ","},
      // A verified checksum is not data: no comma is left.
      {WithChecksum("GPGGA"), "not enough fields", "", {}, ""},
      {"$GP,1,2", "invalid sentence type", "", {}, ""},
      {",$GPGGA,1", "invalid start character", "", {}, ""},
      {"$,,,,,,", "invalid sentence type", "", {}, ""},
      {WithChecksum("AB,1,2,3"), "invalid sentence type", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    auto [s, err] = ParseNMEA(c.line);
    EXPECT_EQ(s.Raw, c.line);
    EXPECT_EQ(s.Checksum, c.checksum);
    if (c.err.empty()) {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_TRUE(s.Valid);
      EXPECT_EQ(s.Type, c.type);
      EXPECT_EQ(s.Fields, c.fields);
    } else {
      EXPECT_EQ(err.Text(), c.err);
      EXPECT_FALSE(s.Valid);
      EXPECT_EQ(s.Type, "");
      EXPECT_TRUE(s.Fields.empty());
    }
    expectSameAsParse(c.line);
  }
}

TEST(Checked, RequiresExactlyTwoChecksumCharacters) {
  for (const std::string line : {"$GPGGA,1,2", "$GPGGA,1,2*", "$GPGGA,1,2*4", "$GPGGA,1,2*55C",
                                 "$GPGGA,1*12*", "$GPGGA,1,2*55*", ""}) {
    SCOPED_TRACE(line);
    auto [s, err] = Checked(line);
    EXPECT_EQ(err.Text(), "missing checksum");
    EXPECT_EQ(s.Raw, "");
  }
  auto ok = Checked("$GPGGA,1,2*55");
  EXPECT_FALSE(ok.err);
  EXPECT_EQ(ok.sentence.Fields, (std::vector<std::string>{"1", "2"}));
  // Errors of ParseNMEA come back with its sentence.
  auto bad = Checked("$GPGGA,1,2*00");
  EXPECT_EQ(bad.err.Text(), "checksum mismatch: got 00, expected 55");
  EXPECT_EQ(bad.sentence.Raw, "$GPGGA,1,2*00");
  EXPECT_EQ(Checked("$A,1*5C").err.Text(), "invalid sentence type");
}

// Lines made of the characters that steer the parse, with and without a correct checksum, and
// every line of the real logs: SentenceType agrees with ParseNMEA, and CheckedType (of the line
// and of its split) with Checked, on all of them.
TEST(SentenceType, AgreesWithParseNMEA) {
  std::mt19937 rng(3);
  const std::string alphabet = "$$**,,,GPA4b0\r ";
  for (int i = 0; i < 200000; ++i) {
    std::string line(rng() % 12, ' ');
    for (char& c : line) c = alphabet[rng() % alphabet.size()];
    if (rng() % 2 && !line.empty()) line[0] = '$';
    if (rng() % 3 == 0 && !line.empty()) line = WithChecksum(line.substr(1));
    expectSameAsParse(line);
    if (HasFailure()) return;
  }
  for (const char* log : {"gpsd_ublox-zed-f9p-nmea.log", "gpsd_gpsdf.log",
                          "pynmeagps_pygpsdata-mixed.log", "pynmeagps_unicore_nmea.log"}) {
    for (const std::string& line : testing::LogLines(log)) expectSameAsParse(line);
  }
}

}  // namespace
}  // namespace tervik::nmea
