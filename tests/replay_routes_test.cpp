// One recording, three routes: replayed from the file, fed as a live receiver over a serial line
// (a socat pty pair), and loaded whole as a dataset. All must see the same positions; replay and
// live also the same message counts and types.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "internal/source/dataset.h"
#include "internal/source/replay.h"
#include "internal/source/session.h"
#include "tervik/receiver/test_link.h"
#include "tervik/transport/serial.h"
#include "tests/support/socat_pty.h"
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

source::Stats liveStats(const std::string& bytes, std::uint64_t sentences, std::uint64_t rtcm,
                        std::size_t* points) {
  testing::SocatPty pty;
  EXPECT_TRUE(pty.Ready());
  auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
  EXPECT_TRUE(port) << (port ? "" : port.error().Text());
  if (!port) return {};
  auto session = source::startSession(std::move(*port));
  tervik::receiver::testing::Peer device(::open(pty.B().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  device.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  source::PlotData snap;
  for (int i = 0; i < 1000; ++i) {
    snap = session->Snapshot();
    if (snap.stats.Sentences >= sentences && snap.stats.RTCM >= rtcm) break;
    std::this_thread::sleep_for(10ms);
  }
  *points = snap.points.size();
  session->Close();
  return snap.stats;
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
      liveStats(bytes, replayed.Stats.Sentences, replayed.Stats.RTCM, &livePoints);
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
