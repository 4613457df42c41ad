/*
 * Tests the strict number and time readers with tables of inputs. Each expected UTC instant is
 * written as RFC 3339 text, with "none" standing for no result. Every case runs through one
 * EXPECT_EQ that streams its input, so a failure names the input. The recording-name test pins the
 * process time zone with LocalZone, because recordingStartTime reads local time.
 */
#include "internal/ppk/rinex_time.h"

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "internal/ppk/rinex_text.h"

namespace korvex::ppk {
namespace {

// Turning results into text lets absent and present results compare as strings, and shows
// fractions such as .0000001 exactly.
std::string utc(const std::optional<tervik::Time>& t) {
  return t ? tervik::FormatRFC3339Nano(*t, true) : "none";
}

TEST(ParseDecimal, TakesOnlyPlainDecimalNumbers) {
  EXPECT_EQ(parseDecimal("-3817680.7270"), -3817680.727);
  EXPECT_EQ(parseDecimal("1.25E-04"), 1.25e-4);
  // Each of these fails at the character scan except "" and "1e999", which fail in the parser or
  // the finiteness check.
  for (const char* bad : {"0x1p3", "NaN", "Inf", "-inf", "1_000", " 1", "1e999", ""}) {
    EXPECT_FALSE(parseDecimal(bad)) << bad;
  }
  EXPECT_EQ(parseDecimalInt("+12"), 12);
  // "1.0" is refused because the integer reader takes no point, and "12 " because trailing space
  // is not a digit.
  for (const char* bad : {"0x10", "1_0", "1.0", "-", "12 "})
    EXPECT_FALSE(parseDecimalInt(bad)) << bad;
}

TEST(ParsePPKEpoch, StrictFieldsAndCalendar) {
  struct Case {
    std::string text;
    bool fourDigit;
    std::string want;
  } cases[] = {
      {"2024 06 24 08 20  0.0000000", true, "2024-06-24T08:20:00Z"},
      {"24  6 24  8 20 59.5", false, "2024-06-24T08:20:59.5Z"},
      {"99  6 24  8 20  0.0", false, "1999-06-24T08:20:00Z"},
      {"79  6 24  8 20  0.0", false, "2079-06-24T08:20:00Z"},
      {"2024  2 29  0  0  0.0000001", true, "2024-02-29T00:00:00.0000001Z"},
      {"2023  2 29  0  0  0.0", true, "none"},
      {"2024 06 24 24 00  0.0", true, "none"},
      {"2024 06 24 08 20 60.0", true, "none"},
      {"2024 06 24 08 20", true, "none"},
      {"2024 06 24 08 20 0x1p1", true, "none"},
      {"2024 06 24 08 20 nan", true, "none"},
      {"1899 06 24 08 20  0.0", true, "none"},
  };
  // Invalid cases cover a day that does not exist (2023 is not a leap year), hour 24, second 60,
  // five fields, hexadecimal and "nan" seconds, and a year below 1900.
  for (const Case& c : cases) EXPECT_EQ(utc(parsePPKEpoch(c.text, c.fourDigit)), c.want) << c.text;
}

TEST(PPKObservationEpoch, ReadsRINEX2And3EpochLines) {
  struct Case {
    std::string line;
    bool rinex3;
    std::string want;
  } cases[] = {
      {"> 2024 06 24 08 20  0.0000000  0 57", true, "2024-06-24T08:20:00Z"},
      {"> 2024 06 24 08 20  0.0000000  1  5      0.000000000000", true, "2024-06-24T08:20:00Z"},
      {"> 2024 06 24 08 20  0.0000000  4  2", true, "none"},  // an event, not an epoch
      {"> 2024 06 24 08 20  0.0000000  0  0", true, "none"},
      {"  2024 06 24 08 20  0.0000000  0 57", true, "none"},
      {" 24  6 24  8 20  0.0000000  0 12G01G02G03", false, "2024-06-24T08:20:00Z"},
      {" 24  6 24  8 20  0.0000000  0", false, "none"},
  };
  // The event flag 4 line, the zero-satellite line and the line without ">" must all give no time.
  // The RINEX 2 line ending at its flag gives none because it lacks the count columns.
  for (const Case& c : cases)
    EXPECT_EQ(utc(ppkObservationEpoch(c.line, c.rinex3)), c.want) << c.line;
}

TEST(ParseSolutionTime, DigitsOnlyWithAnOptionalFraction) {
  EXPECT_EQ(utc(parseSolutionTime("2024/06/24", "08:20:00.250")), "2024-06-24T08:20:00.25Z");
  EXPECT_EQ(utc(parseSolutionTime("2024/06/24", "08:20:00")), "2024-06-24T08:20:00Z");
  // These cases show a one-digit month, June 31, a one-digit hour, an exponent in the fraction and
  // a bare point, each refused.
  for (const auto& [date, time] : {std::pair{"2024/6/24", "08:20:00"},
                                   {"2024/06/31", "08:20:00"},
                                   {"2024/06/24", "8:20:00"},
                                   {"2024/06/24", "08:20:00.5e1"},
                                   {"2024/06/24", "08:20:00."}}) {
    EXPECT_FALSE(parseSolutionTime(date, time)) << date << " " << time;
  }
}

// Runs with the process's local time zone set to `zone`, restored afterwards.
class LocalZone {
 public:
  // The old TZ is kept only if it was set. tzset makes the C library reread the zone, so mktime
  // and localtime_r see the change.
  explicit LocalZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // When this is empty, TZ was unset before, so the destructor unsets it rather than setting an
  // empty value.
  std::optional<std::string> old_;
};

TEST(RecordingStartTime, OneInstantOfLocalTimeOrNone) {
  // The expected times show the zone's offsets, one hour in winter and two in summer. For example,
  // 10:30 local in January is 09:30Z, and 12:30 local in July is 10:30Z.
  LocalZone berlin("Europe/Berlin");
  struct Case {
    std::string name, want;
  } cases[] = {
      {"COM3_240105103000_123456789.log", "2024-01-05T09:30:00Z"},
      {"rover_2407011230.rtcm3", "2024-07-01T10:30:00Z"},
      {"x_24033102300_2401051030.log", "2024-01-05T09:30:00Z"},  // 11 digits never count
      {"gap_240331023000.rtcm3", "none"},                        // 02:30 was skipped that night
      {"overlap_241027023000.rtcm3", "none"},                    // 02:30 came twice
      {"gap_240331023000_2401051030.log", "2024-01-05T09:30:00Z"},
      {"bad_240230103000.log", "none"},
      {"short_240105.log", "none"},
  };
  // In "COM3_240105103000_123456789.log" the runs are "3", "240105103000" and "123456789", and
  // only the 12-digit run counts. "bad_240230103000.log" names February 30, and "short_240105.log"
  // has only six digits.
  for (const Case& c : cases) EXPECT_EQ(utc(recordingStartTime(c.name)), c.want) << c.name;
}

}  // namespace
}  // namespace korvex::ppk
