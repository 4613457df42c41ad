/*
 * Checks the thousands grouping, the order and format of the status line parts, and the
 * once-per-second traffic summary, with fixed times so that the stale and rate checks are exact.
 */
#include "internal/ui/status/status_line.h"

#include <gtest/gtest.h>

#include "internal/ui/status/traffic_log.h"

namespace korvex::ui {
namespace {

TEST(GroupThousands, CommaEveryThreeDigits) {
  EXPECT_EQ(groupThousands(0), "0");
  EXPECT_EQ(groupThousands(999), "999");
  EXPECT_EQ(groupThousands(1000), "1,000");
  EXPECT_EQ(groupThousands(1234567), "1,234,567");
}

TEST(StatusLine, MessageThenSessionPartsThenSelection) {
  // A fixed clock keeps the stale-data check independent of when the test runs.
  const tervik::Time now = tervik::Time::FromUnixNano(1'000'000'000'000'000'000);
  EXPECT_EQ(composeStatusLine("Ready.", std::nullopt, std::nullopt, now), "Ready.");

  LiveStatus live;
  live.stats.Bytes = 1234567;
  live.stats.Sentences = 42;
  live.stats.Positions = 7;
  live.stats.LastUTC = "12:00:01.00";
  live.stats.Quality = 4;
  live.stats.Satellites = 18;
  // LastData equal to now is fresh, so this line has no stale mark.
  live.stats.LastData = now;
  EXPECT_EQ(composeStatusLine("TCP h:1", live, std::nullopt, now),
            "TCP h:1   |   RX 1,234,567 bytes   NMEA 42   GGA 7   UTC 12:00:01.00   RTK Fixed / 18 sats");

  live.recording.Active = true;
  live.recording.RecordingStats.DeviceBytes = 10;
  live.recording.RecordingStats.CorrectionBytes = 2;
  live.correction.State = "Forwarding";
  live.correction.BytesWritten = 99;
  live.stats.Dropped = 3;
  // 3001 ms is just past the 3 s limit, so the stale mark appears.
  live.stats.LastData = now.Add(-std::chrono::milliseconds(3001));
  // The test expects U 0.0005 to print as 0.001 with three decimals, and quality 9 to be named
  // Unknown.
  model::Point sel{.T = 12.5, .E = 1, .N = -2.25, .U = 0.0005, .Quality = 9};
  EXPECT_EQ(composeStatusLine("m", live, sel, now),
            "m   |   RX 1,234,567 bytes   NMEA 42   GGA 7   UTC 12:00:01.00   RTK Fixed / 18 sats"
            "   |   Recording: dev 10 B / corr 2 B   |   Correction: Forwarding · TX 99 B"
            "   RX queue dropped 3   [No recent data]"
            "   |   Selected 12.500 s  E 1.000 N -2.250 U 0.001 m  Unknown");

  // Stopping replaces the byte counts of the still active recording; the error below then replaces
  // stopping.
  live.recording.Stopping = true;
  EXPECT_NE(composeStatusLine("m", live, std::nullopt, now).find("|   Recording: saving..."),
            std::string::npos);
  live.recording.RecordingStats.Err = tervik::Error::New("disk full");
  EXPECT_NE(composeStatusLine("m", live, std::nullopt, now).find("|   Recording failed: disk full"),
            std::string::npos);
}

// A default LastData is zero, which the line treats as no data yet even with a current clock.
TEST(StatusLine, NoStaleMarkBeforeAnyData) {
  LiveStatus live;
  EXPECT_EQ(composeStatusLine("m", live, std::nullopt, tervik::Time::Now()).find("No recent data"),
            std::string::npos);
}

TEST(TrafficLog, AtMostOneLinePerSecondNothingWhenSilentRemainderAtTheEnd) {
  applog::Log log;
  TrafficLog traffic;
  const tervik::Time t0 = tervik::Time::FromUnixNano(1'700'000'000'000'000'000);
  auto at = [&](int ms) { return t0.Add(std::chrono::milliseconds(ms)); };
  source::Stats s;

  // The first report only sets the reference time; the reports at 500 and 999 ms are under a
  // second and log nothing.
  traffic.report(log, "Device", 0, false, s, at(0));
  s.Sentences = 5;
  traffic.report(log, "Device", 500, false, s, at(500));  // within the first second
  EXPECT_TRUE(log.Drain().empty());
  traffic.report(log, "Device", 500, false, s, at(999));  // just under a second: not yet
  EXPECT_TRUE(log.Drain().empty());
  // At exactly 1000 ms the wait is over, and the line carries the differences to the zero counts:
  // 500 bytes and 5 sentences.
  traffic.report(log, "Device", 500, false, s, at(1000));
  auto events = log.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Level, applog::Level::Info);
  EXPECT_EQ(events[0].Message, "RX 500 B · NMEA 5 · RTCM 0 · BXF 0 · invalid 0 · dropped 0");

  // Unchanged counts log nothing, however long the pause.
  traffic.report(log, "Device", 500, false, s, at(5000));  // silent link
  EXPECT_TRUE(log.Drain().empty());

  s.Dropped = 2;
  s.RTCM = 1;
  // A final report logs at once: 600 - 500 = 100 bytes, and dropped rising from 0 to 2 makes it a
  // warning.
  traffic.report(log, "Device", 600, true, s, at(5100));  // final: at once
  events = log.Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Level, applog::Level::Warn);
  EXPECT_EQ(events[0].Message, "RX 100 B · NMEA 0 · RTCM 1 · BXF 0 · invalid 0 · dropped 2");
}

}  // namespace
}  // namespace korvex::ui
