/*
 * Tests LoadDataset on small NMEA files written to private temporary folders and on real NMEA and
 * RTCM captures. Each case writes or picks a file, loads it and checks the resulting sources,
 * warnings, time domain, duration, positions, signals, events or error text. Sentence gives each
 * line a correct checksum, so only a line written by hand with its own checksum is rejected.
 */
#include "internal/source/dataset.h"


#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tervik/protocol/nmea/sentence.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::source {
namespace {

using ::testing::ElementsAre;

using korvex::testing::TestData;

// "$<body>*hh\r\n".
std::string Sentence(const std::string& body) {
  // The checksum covers only the body, between "$" and "*".
  return "$" + body + "*" + tervik::nmea::CalculateSentenceChecksum(body) + "\r\n";
}

// One recording file with the given bytes, in a private folder.
class StreamFile {
 public:
  // dir_ is declared before path_, so the folder exists when Write runs in this initializer.
  explicit StreamFile(const std::string& text) : path_(dir_.Write("stream.log", text)) {}
  const std::string& Path() const { return path_; }

 private:
  korvex::testing::TempDir dir_;
  std::string path_;
};

// The last warning of each load here, naming the talker whose clock drives the timeline.
const std::string kWarnTimeline =
    "The relative timeline follows NMEA:GP. Other clock domains are not converted; packet "
    "placement is file order, not proven epoch alignment.";

// GP and GN sentences alternate; the file starts with GP, and the time domain is NMEA:GP, while
// sources are listed GN before GP.
TEST(LoadStream, MixedTalkersAreSeparateSources) {
  StreamFile file(Sentence("GPGGA,120000.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,") +
                  Sentence("GNGGA,120000.00,4552.65403,S,17030.00668,E,4,12,0.64,14.2,M,1.8,M,,") +
                  Sentence("GPGGA,120001.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,") +
                  Sentence("GNGGA,120001.00,,,,,0,00,,,M,,M,,"));
  auto d = LoadDataset({}, file.Path(), {});
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_THAT(d->Sources(), ElementsAre("NMEA / GN", "NMEA / GP"));
  EXPECT_THAT(d->Warnings,
              ElementsAre("NMEA / GN: date unknown; relative timeline only. Supply a UTC start date "
                          "for absolute alignment.",
                          "NMEA / GP: date unknown; relative timeline only. Supply a UTC start date "
                          "for absolute alignment.",
                          "NMEA talkers are separate logical streams, not verified device "
                          "identities. Mixed files cannot distinguish devices sharing one talker; "
                          "use separate recordings for precision analysis.",
                          kWarnTimeline));
  EXPECT_EQ(d->TimeDomain, "NMEA:GP");
  // 12:00:00 to 12:00:01 gives 1 s.
  EXPECT_DOUBLE_EQ(d->Duration, 1);
  const auto& gn = d->Positions.at("NMEA / GN");
  ASSERT_EQ(gn.size(), 2u);
  EXPECT_TRUE(gn[0].Valid);
  EXPECT_EQ(gn[0].Quality, 4);
  EXPECT_TRUE(gn[0].UTC.IsZero());
  // 12:00:00 is 12 × 3600 = 43200 s into the day.
  EXPECT_DOUBLE_EQ(gn[0].TimeOfDay, 43200);
  // 14.2 m altitude plus 1.8 m geoid separation gives 16.0.
  EXPECT_NEAR(gn[0].Position.H, 16.0, 1e-9);  // altitude + geoid separation
  // The last GNGGA has quality 0 and empty fields, so it is not Valid but still has an elapsed
  // time of 1 s.
  EXPECT_FALSE(gn[1].Valid);
  EXPECT_DOUBLE_EQ(gn[1].Elapsed, 1);
  EXPECT_EQ(d->Events.size(), 4u);
  EXPECT_EQ(d->Events[1].Message, "GNGGA");
  // Two events lie at elapsed 0, so 0.5 s gives index 2; 2 s is past the last event at 1 s and
  // gives the event count, 4.
  EXPECT_EQ(d->EventIndex(0.5), 2u);
  EXPECT_EQ(d->EventIndex(2), 4u);
}

TEST(LoadStream, DatesFromRMCOrTheStartDate) {
  const std::string gga = Sentence("GPGGA,235959.50,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,");
  StreamFile noDate(gga);
  DatasetOptions o;
  // Only the date of the start date is used: the GGA's 23:59:59.50 lands on 5 March, and the
  // date-unknown warning goes away.
  o.StartDate = tervik::Time::Date(2024, 3, 5, 17, 30, 0, 0);
  auto d = LoadDataset({}, noDate.Path(), o);
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(d->Positions.at("NMEA / GP")[0].UTC, tervik::Time::Date(2024, 3, 5, 23, 59, 59, 500000000));
  EXPECT_THAT(d->Warnings, ElementsAre(kWarnTimeline));

  // The RMC's date places the source; after midnight the clock keeps counting from the first day.
  StreamFile dated(
      Sentence("GPRMC,235959.50,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V") + gga +
      Sentence("GPGGA,000000.50,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,"));
  // The RMC's ddmmyy date 120419 overrides the start date. The 00:00:00.50 GGA lands on 13 April,
  // and the duration is 1 s instead of nearly a day.
  d = LoadDataset({}, dated.Path(), o);
  ASSERT_TRUE(d) << d.error().Text();
  const auto& r = d->Positions.at("NMEA / GP");
  EXPECT_EQ(r[0].UTC, tervik::Time::Date(2019, 4, 12, 23, 59, 59, 500000000));
  EXPECT_EQ(r[1].UTC, tervik::Time::Date(2019, 4, 13, 0, 0, 0, 500000000));
  EXPECT_DOUBLE_EQ(d->Duration, 1);
}

TEST(LoadStream, FailuresLeaveNoDataset) {
  std::string eleven;
  // Eleven GSA sentences give eleven records, so MaxRecords 10 fails and 11 succeeds, which makes
  // the limit inclusive.
  for (int i = 0; i < 11; ++i) eleven += Sentence("GPGSA,A,3,01,02,,,,,,,,,,,1.0,1.0,1.0");
  StreamFile tooMany(eleven);
  DatasetOptions o;
  o.MaxRecords = 10;
  auto d = LoadDataset({}, tooMany.Path(), o);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Text(),
            "offline dataset exceeds 10 records; split the file or increase MaxRecords (no partial "
            "result)");
  o.MaxRecords = 11;
  EXPECT_TRUE(LoadDataset({}, tooMany.Path(), o));

  // Bytes with no frame at all fail instead of giving an empty dataset.
  StreamFile noise("hello, this is not GNSS data\n");
  d = LoadDataset({}, noise.Path(), {});
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Text(), "no GNSS frames found");
}

TEST(LoadStream, RejectedCandidatesAreEvents) {
  // The first sentence carries a hand-written checksum and appears as a rejected candidate ahead
  // of the valid ZDA.
  StreamFile file("$GPGGA,120000.00,,,,,0,00,,,M,,M,,*00\r\n" +
                  Sentence("GPZDA,120000.00,12,04,2019,00,00"));
  auto d = LoadDataset({}, file.Path(), {});
  ASSERT_TRUE(d) << d.error().Text();
  ASSERT_GE(d->Events.size(), 2u);
  EXPECT_TRUE(d->Events.front().Rejected);
  // "1" is RejectedFrameProtocol's number for NMEA.
  EXPECT_EQ(d->Events.front().Protocol, "1");
  EXPECT_EQ(d->Events.front().Message, "Rejected frame candidate");
  EXPECT_EQ(d->Events.back().Message, "GPZDA");
}

TEST(LoadStream, GSVCyclesBecomeSignalRowsWithUsage) {
  // The GSA marks 05 as used. The two-part GSV cycle lists 05 with full values, 07 with elevation
  // 0 and no azimuth or CNR, and 09 at elevation 91.
  StreamFile file(Sentence("GPGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0") +
                  Sentence("GPGSV,2,1,03,05,45,120,40,07,00,,,") +
                  Sentence("GPGSV,2,2,03,09,91,010,38") +
                  Sentence("GPGSV,2,2,03,09,91,010,38"));  // no cycle in progress: ignored
  auto d = LoadDataset({}, file.Path(), {});
  ASSERT_TRUE(d) << d.error().Text();
  // "GSV ?" appears in every key: these sentences carry no signal ID.
  EXPECT_THAT(d->SignalKeys(), ElementsAre("NMEA / GP / 05 / GSV ?", "NMEA / GP / 07 / GSV ?",
                                           "NMEA / GP / 09 / GSV ?"));
  const Signal used = d->Signals.at("NMEA / GP / 05 / GSV ?")[0].Signal;
  EXPECT_TRUE(used.Valid);
  EXPECT_EQ(used.CNR, 40);
  EXPECT_TRUE(used.SkyValid);
  EXPECT_TRUE(used.Used);
  EXPECT_EQ(used.Label, "G05");
  const Signal empty = d->Signals.at("NMEA / GP / 07 / GSV ?")[0].Signal;
  // 07 has no CNR, no azimuth and no GSA entry, so each flag is false.
  EXPECT_FALSE(empty.Valid);
  EXPECT_FALSE(empty.SkyValid);
  EXPECT_FALSE(empty.Used);
  // 09's elevation of 91 is above 90 and is not accepted as a sky position.
  EXPECT_FALSE(d->Signals.at("NMEA / GP / 09 / GSV ?")[0].Signal.SkyValid);
}

TEST(LoadStream, RealNMEALog) {
  auto path = TestData("nmea/gpsd_ublox-zed-f9p-nmea.log").string();
  auto d = LoadDataset({}, path, {});
  ASSERT_TRUE(d) << d.error().Text();
  // Pins the SHA-256 of the file's bytes, so any change to the capture shows up here.
  EXPECT_EQ(d->SHA256, "6f99714a2800d1ecf03c87ca0b889267564b18c74957ac17e8518a66001e9b49");
  EXPECT_EQ(d->TimeDomain, "NMEA:GN");
  // 29 one-second epochs span 28 s.
  EXPECT_DOUBLE_EQ(d->Duration, 28);  // 00:39:56 to 00:40:24
  EXPECT_THAT(d->Sources(), ElementsAre("NMEA / GN"));
  const auto& r = d->Positions.at("NMEA / GN");
  ASSERT_EQ(r.size(), 29u);
  EXPECT_EQ(r.front().UTC, tervik::Time::Date(2019, 4, 12, 0, 39, 56, 0));
  EXPECT_EQ(r.back().UTC, tervik::Time::Date(2019, 4, 12, 0, 40, 24, 0));
  EXPECT_NEAR(r.front().Position.Lat, -(45 + 52.65403 / 60), 1e-12);
  // 29 epochs of 4 talkers' GSV rounds with signal IDs: every satellite key has rows.
  EXPECT_GT(d->Signals.size(), 40u);
  // No satellite key gets more rows than there are epochs.
  for (const auto& [key, rows] : d->Signals) EXPECT_LE(rows.size(), 29u) << key;
  EXPECT_THAT(d->Warnings, ElementsAre(::testing::StartsWith("The relative timeline follows NMEA:GN.")));
}

TEST(LoadStream, RealRTCMCaptureAcrossTheWeekRollover) {
  auto d = LoadDataset({}, TestData("rtcm3/swift_week-rollover-STR24.rtcm3").string(), {});
  ASSERT_TRUE(d) << d.error().Text();
  // The first MSM is GLONASS (1084), so its epochs drive the timeline: 1,134 epochs, the first and
  // last 1,133 s apart across the week change (read off the 1084 headers with a separate scan).
  EXPECT_EQ(d->TimeDomain, "RTCM:0:GLO");
  EXPECT_DOUBLE_EQ(d->Duration, 1133);
  std::size_t frames = 0;
  for (const auto& e : d->Events) frames += !e.Rejected;
  // Counts decoded frames only, leaving out rejected candidates.
  EXPECT_EQ(frames, 6857u);
  EXPECT_TRUE(d->Positions.empty());
  // The key uses a middle dot after "RTCM"; on failure every key is printed.
  EXPECT_TRUE(d->Signals.contains("RTCM \u00b7 station 0 / GPS / 10 / MSM 2"))
      << ::testing::PrintToString(d->SignalKeys());
  // A time past the end gives the event count.
  EXPECT_EQ(d->EventIndex(1e9), d->Events.size());
}

}  // namespace
}  // namespace korvex::source
