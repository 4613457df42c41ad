// One recording, three routes: replayed from the file, fed as a live receiver over a serial line
// (a socat pty pair), and loaded whole as a dataset. All must see the same positions; replay and
// live also the same message counts and types. The window's own replay at 10x is a fourth route
// (korvex_window_test).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "internal/source/dataset.h"
#include "internal/source/replay.h"
#include "tests/live_route.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Plays the whole file as fast as it can be read: a seek target past its end.
std::pair<source::FileSnapshot, source::ReplayStatus> replayWhole(const std::string& path) {
  auto r = source::OpenReplayAt(path, model::DefaultPlotOptions(), 1000h, "", false);
  EXPECT_TRUE(r) << r.error().Text();
  if (!r) return {};
  for (int i = 0; i < 2000 && !(*r)->Snapshot().second.Done; ++i) std::this_thread::sleep_for(10ms);
  return (*r)->Snapshot();
}

class ReplayRoutes : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplayRoutes, ReplayLiveAndDatasetAgree) {
  const auto path = testing::TestData(GetParam());
  const std::string bytes = testing::ReadFile(path);
  ASSERT_FALSE(bytes.empty());

  auto [replayed, status] = replayWhole(path.string());
  ASSERT_TRUE(status.Done);
  EXPECT_EQ(status.Error, "");
  EXPECT_EQ(status.Bytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_GT(replayed.Stats.Sentences + replayed.Stats.RTCM, 100u);

  std::size_t livePoints = 0;
  const source::Stats live =
      testing::liveStats(bytes, replayed.Stats.Sentences, replayed.Stats.RTCM, &livePoints);
  EXPECT_EQ(live.Sentences, replayed.Stats.Sentences);
  EXPECT_EQ(live.RTCM, replayed.Stats.RTCM);
  EXPECT_EQ(live.BXF, replayed.Stats.BXF);
  EXPECT_EQ(live.Positions, replayed.Stats.Positions);
  EXPECT_EQ(live.UnusableGGA, replayed.Stats.UnusableGGA);
  EXPECT_EQ(live.Types, replayed.Stats.Types);
  EXPECT_EQ(livePoints, replayed.Points.size());
  EXPECT_EQ(live.Dropped, 0u);

  // The whole-file load sees the same positions of the plotted talker.
  auto dataset = source::LoadDataset(tervik::Context::Background(), path.string(), {});
  ASSERT_TRUE(dataset) << dataset.error().Text();
  std::size_t valid = 0;
  if (auto it = dataset->Positions.find("NMEA / " + status.PositionTalker); it != dataset->Positions.end()) {
    for (const auto& record : it->second) valid += record.Valid ? 1 : 0;
  }
  EXPECT_EQ(valid, replayed.Points.size());
}

INSTANTIATE_TEST_SUITE_P(RealCaptures, ReplayRoutes,
                         ::testing::Values("nmea/gpsd_ublox-zed-f9p-nmea.log",
                                           "nmea/gpsd_unicore-um621.log",
                                           "rtcm3/pygnssutils_ntrip_encode_none.bin"));

}  // namespace
}  // namespace korvex
