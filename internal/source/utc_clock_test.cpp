#include "internal/source/utc_clock.h"

#include <gtest/gtest.h>

namespace korvex::source {
namespace {

using tervik::Time;

tervik::nmea::NMEASentence sentence(std::string_view line) { return tervik::nmea::ParseNMEA(line).sentence; }

TEST(UTCClock, ContinuousAcrossMidnightAndRefusesGoingBack) {
  UTCClock clock;
  EXPECT_EQ(clock.Next("235959"), 86399.0);
  EXPECT_EQ(clock.Next("000001"), 86401.0);
  EXPECT_EQ(clock.Next("000001"), 86401.0);  // the same time again is plotted
  EXPECT_EQ(clock.Next("000000"), std::nullopt);  // one second back is not
  EXPECT_EQ(clock.Next("000002.5"), 86402.5);
  for (const char* bad : {"", "abc", "-1", "240000", "126000", "123460", "inf"}) {
    EXPECT_EQ(clock.Next(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(clock.Next("000003"), 86403.0);  // refusals left the scale where it was
}

TEST(UTCClock, DatesFromRMCAndZDA) {
  EXPECT_EQ(ReceiverDate(sentence("$GNRMC,123519,A,4807.038,N,01131.000,E,,,311224,,")),
            Time::Date(2024, 12, 31, 0, 0, 0, 0));
  EXPECT_EQ(ReceiverDate(sentence("$GPZDA,123519.00,5,3,2025,00,00")),
            Time::Date(2025, 3, 5, 0, 0, 0, 0));
  EXPECT_EQ(ReadPositionDate(sentence("$GPZDA,123519.50,05,03,2025,00,00")),
            Time::Date(2025, 3, 5, 12, 35, 19, 500'000'000));
  for (const char* none : {"$GNRMC,123519,A,1,N,2,E,,,310224,,", "$GPZDA,123519,31,02,2025,,",
                           "$GNRMC,123519,A,1,N,2,E", "$GPGGA,123519,1,2,3", "$GPZDA,,05,03,2025,,"}) {
    EXPECT_TRUE(ReadPositionDate(sentence(none)).IsZero()) << none;
  }
}

TEST(UTCClock, PositionTimeTakesTheNearestDay) {
  const Time anchor = Time::Date(2024, 12, 31, 23, 59, 59, 0);
  EXPECT_EQ(PositionUTC(anchor, "000001"), Time::Date(2025, 1, 1, 0, 0, 1, 0));
  EXPECT_EQ(PositionUTC(anchor, "235958"), Time::Date(2024, 12, 31, 23, 59, 58, 0));
  const Time morning = Time::Date(2025, 1, 1, 0, 0, 5, 0);
  EXPECT_EQ(PositionUTC(morning, "235955"), Time::Date(2024, 12, 31, 23, 59, 55, 0));
  const Time noon = Time::Date(2025, 1, 1, 12, 0, 0, 0);
  EXPECT_EQ(PositionUTC(noon, "000000"), Time::Date(2025, 1, 1, 0, 0, 0, 0));  // exactly 12 h
  EXPECT_TRUE(PositionUTC(Time(), "000001").IsZero());
  EXPECT_TRUE(PositionUTC(anchor, "x").IsZero());
}

TEST(UTCClock, UTCText) {
  EXPECT_EQ(UTCText("123519", Time()), "12:35:19.00");
  EXPECT_EQ(UTCText("123519.456", Time::Date(2025, 3, 5, 12, 35, 19, 0)), "25-03-05 12:35:19.46");
  EXPECT_EQ(UTCText("garbage", Time()), "garbage");
}

}  // namespace
}  // namespace korvex::source
