/*
 * Checks the panel's text for one known fix and the freshness cutoff around five seconds.
 */
#include "internal/ui/live/live_position.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

using namespace std::chrono_literals;

source::LivePosition fix(const tervik::Time& at) {
  source::LivePosition p;
  p.Latitude = 50.123456789;
  p.Longitude = -0.5;
  p.AltitudeMSL = 12.3456;
  p.Quality = 4;
  p.Satellites = 17;
  p.UTC = "120001.50";
  p.ReceivedAt = at;
  return p;
}

TEST(LivePosition, TheFixInTheFormatOfThePanel) {
  // Any reception time that is not zero counts as a fix. The height 12.3456 is expected to round
  // to 12.346, quality 4 to read "RTK Fixed", and "120001.50" to read as "12:00:01.50".
  EXPECT_EQ(livePositionText(fix(tervik::Time::FromUnixNano(1))),
            "\r\n  Latitude  50.123456789°\r\n  Longitude  -0.500000000°\r\n"
            "  Height (MSL)  12.346 m\r\n\r\n  Fix  RTK Fixed\r\n  Satellites  17\r\n"
            "  UTC  12:00:01.50");
  EXPECT_EQ(livePositionText({}), "\r\n  Waiting for a valid fix…");
}

TEST(LivePosition, AFixOlderThanFiveSecondsIsNoLongerShown) {
  const tervik::Time now = tervik::Time::Now();
  const source::LivePosition p = fix(now);
  // 4999 ms after reception the fix is still shown; exactly 5 s later it is blanked, because the
  // cutoff is exclusive.
  EXPECT_TRUE(samePosition(freshLivePosition(p, now.Add(4999ms)), p));
  EXPECT_TRUE(freshLivePosition(p, now.Add(5s)).ReceivedAt.IsZero());
  EXPECT_TRUE(freshLivePosition({}, now).ReceivedAt.IsZero());
  EXPECT_EQ(livePositionText(freshLivePosition(p, now.Add(6s))), kWaitingForFix);
}

}  // namespace
}  // namespace korvex::ui
