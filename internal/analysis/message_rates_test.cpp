#include "internal/analysis/message_rates.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tervik/protocol/nmea/test_lines.h"
#include "tests/support/temp_dir.h"

namespace korvex::analysis {
namespace {

using tervik::nmea::testing::WithChecksum;

// A 1 Hz GGA stream with two GSV sentences per epoch, silent from 12:00:04 to 12:00:06.
source::Dataset GappedStream(const korvex::testing::TempDir& dir) {
  std::string log;
  for (int s : {0, 1, 2, 3, 7, 8, 9}) {
    log += WithChecksum(fmt::format(
               "GPGGA,1200{:02d}.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", s)) +
           "\r\n";
    log +=
        WithChecksum("GPGSV,2,1,05,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") + "\r\n";
    log += WithChecksum("GPGSV,2,2,05,19,35,120,40") + "\r\n";
  }
  auto loaded = source::LoadDataset({}, dir.Write("gapped.nmea", log), {});
  EXPECT_TRUE(loaded) << loaded.error().Text();
  return loaded ? std::move(*loaded) : source::Dataset{};
}

TEST(MessageRates, ExpectedIntervalJitterAndGapsPerType) {
  korvex::testing::TempDir dir;
  const source::Dataset d = GappedStream(dir);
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
  const source::Dataset d = GappedStream(dir);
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

}  // namespace
}  // namespace korvex::analysis
