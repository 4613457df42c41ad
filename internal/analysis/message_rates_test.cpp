#include "internal/analysis/message_rates.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tervik/protocol/nmea/test_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::analysis {
namespace {

using tervik::nmea::testing::WithChecksum;

// A 1 Hz GGA stream with two GSV sentences per epoch, silent from 12:00:04 to 12:00:06.
StreamFrames GappedStream(const korvex::testing::TempDir& dir) {
  std::string log;
  for (int s : {0, 1, 2, 3, 7, 8, 9}) {
    log += WithChecksum(fmt::format(
               "GPGGA,1200{:02d}.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", s)) +
           "\r\n";
    log +=
        WithChecksum("GPGSV,2,1,05,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") + "\r\n";
    log += WithChecksum("GPGSV,2,2,05,19,35,120,40") + "\r\n";
  }
  auto read = ReadStreamFrames({}, dir.Write("gapped.nmea", log), {});
  EXPECT_TRUE(read) << read.error().Text();
  return read ? std::move(*read) : StreamFrames{};
}

TEST(MessageRates, ExpectedIntervalJitterAndGapsPerType) {
  korvex::testing::TempDir dir;
  const StreamFrames d = GappedStream(dir);
  const std::vector<MessageRate> table = MessageRates(d);
  ASSERT_EQ(table.size(), 2u);
  for (const MessageRate& r : table) {
    SCOPED_TRACE(r.Message);
    EXPECT_EQ(r.Protocol, "NMEA");
    EXPECT_EQ(r.Count, r.Message == "GPGGA" ? 7 : 14);
    EXPECT_DOUBLE_EQ(r.Last - r.First, 9);
    // Several GSV sentences in one epoch are not spacings of 0 s.
    EXPECT_DOUBLE_EQ(r.ExpectedInterval, 1);
    EXPECT_DOUBLE_EQ(*r.MeanRate, static_cast<double>(r.Count - 1) / 9);
    ASSERT_TRUE(r.Jitter);
    EXPECT_NEAR(*r.Jitter, 0, 1e-9);
    EXPECT_DOUBLE_EQ(r.LongestGap, 4);
    ASSERT_EQ(r.Gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(r.Gaps[0].Start - r.First, 3);
    EXPECT_DOUBLE_EQ(r.Gaps[0].Seconds, 4);
  }
  EXPECT_EQ(table[0].Message, "GPGGA");
}

TEST(MessageRates, ScanCountsTypesAndSilences) {
  korvex::testing::TempDir dir;
  const StreamFrames d = GappedStream(dir);
  const StreamScan scan = ScanStream(d, 2);
  EXPECT_EQ(scan.Frames, 21);
  EXPECT_EQ(scan.Rejected, 0);
  ASSERT_EQ(scan.Types.size(), 2u);
  EXPECT_EQ(scan.Types[1].Message, "GPGSV");
  EXPECT_EQ(scan.Types[1].Count, 14);
  EXPECT_DOUBLE_EQ(*scan.Types[1].Rate, 14 / d.Duration);
  ASSERT_EQ(scan.Gaps.size(), 1u);
  EXPECT_DOUBLE_EQ(scan.Gaps[0].Seconds, 4);
  EXPECT_TRUE(ScanStream(d, 4).Gaps.empty());  // a silence must exceed the limit
}

// The quick read gives the frames a loaded dataset's events give: same types, times and sizes.
TEST(StreamFrames, MatchTheDatasetEvents) {
  for (const std::string file :
       {"rtcm3/swift_week-rollover-STR24.rtcm3", "rtcm3/pygnssutils_pygpsdata-rtcm3.log",
        "nmea/gpsd_skytraq-PX1172RH_DS.log", "nmea/pynmeagps_pygpsdata-mixed.log"}) {
    SCOPED_TRACE(file);
    const std::string path = korvex::testing::TestData(file).string();
    auto loaded = source::LoadDataset({}, path, {});
    auto read = ReadStreamFrames({}, path, {});
    ASSERT_TRUE(loaded) << loaded.error().Text();
    ASSERT_TRUE(read) << read.error().Text();
    const StreamFrames fromDataset = FramesOf(*loaded);
    EXPECT_EQ(read->Path, fromDataset.Path);
    EXPECT_EQ(read->SHA256, fromDataset.SHA256);
    EXPECT_EQ(read->Duration, fromDataset.Duration);
    EXPECT_EQ(read->TimeDomain, fromDataset.TimeDomain);
    EXPECT_EQ(read->Types, fromDataset.Types);
    ASSERT_EQ(read->Frames.size(), fromDataset.Frames.size());
    for (std::size_t i = 0; i < read->Frames.size(); ++i) {
      const auto& a = read->Frames[i];
      const auto& b = fromDataset.Frames[i];
      ASSERT_TRUE(a.Elapsed == b.Elapsed && a.Type == b.Type && a.Bytes == b.Bytes &&
                  a.Rejected == b.Rejected)
          << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace korvex::analysis
