#include "internal/source/replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tervik/receiver/test_frames.h"
#include "tests/support/temp_dir.h"

namespace korvex::source {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tervik::receiver::testing::ALSFrame;
using tervik::receiver::testing::NMEALine;

std::string gga(const std::string& talker, int secondOfDay) {
  return NMEALine(fmt::format("{}GGA,{:02d}{:02d}{:02d}.00,4807.0380,N,01131.0000,E,1,12,0.9,545.4,M,46.9,M,,",
                              talker, secondOfDay / 3600 % 24, secondOfDay / 60 % 60, secondOfDay % 60));
}

tervik::receiver::Frame nmeaFrame(const std::string& line) {
  tervik::receiver::Frame f;
  f.Protocol = tervik::receiver::Protocol::NMEA;
  f.Data.assign(line.begin(), line.end());
  return f;
}

class ReplayTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& data) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << data;
    return p.string();
  }

  // Waits (bounded) until `done` holds for the replay's status.
  static ReplayStatus waitFor(Replay& r, const std::function<bool(const ReplayStatus&)>& done,
                              std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      ReplayStatus st = r.Snapshot().second;
      if (done(st) || std::chrono::steady_clock::now() > deadline) return st;
      std::this_thread::sleep_for(5ms);
    }
  }

  korvex::testing::TempDir tmp;
  fs::path dir = tmp.path();
};

TEST(ReplayTimeline, StepsByTheFirstTimedSource) {
  replayTimeline t;
  EXPECT_EQ(t.advance(nmeaFrame(gga("GP", 86399))), 0ns);            // first stamp starts it
  EXPECT_EQ(t.advance(nmeaFrame(gga("GP", 0))), 1s);                 // midnight rollover
  EXPECT_EQ(t.advance(nmeaFrame(gga("GN", 30))), 0ns);               // another source
  EXPECT_EQ(t.advance(nmeaFrame(NMEALine("GPGSA,A,3,,,,,,,,,,,,,1.0,1.0,1.0"))), 0ns);  // untimed
  EXPECT_EQ(t.advance(nmeaFrame(gga("GP", 2))), 2s);
  EXPECT_EQ(t.advance(nmeaFrame(gga("GP", 1))), 0ns);                // backwards: no wait
  EXPECT_EQ(t.advance(nmeaFrame(NMEALine("GPRMC,000003.50,A,4807.038,N,01131.000,E,0.0,0.0,311224,,,A"))), 2500ms);
  // Bad time fields are no time stamp at all.
  for (const char* body : {"GPGGA,2500,,", "GPGGA,256000.00,", "GPGGA,126000.00,", "GPGGA,12ab00.00,"}) {
    EXPECT_FALSE(frameTimestamp(nmeaFrame(NMEALine(body)))) << body;
  }
}

TEST_F(ReplayTest, RefusesBadArguments) {
  const std::string ok = write("ok.nmea", gga("GP", 0));
  const auto options = model::DefaultPlotOptions();
  struct Case {
    std::string path;
    tervik::Duration target;
    std::string talker;
    std::string want;
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {ok, -1s, "", "seek time must be nonnegative"},
      {ok, 0s, "gn", "invalid NMEA talker"},
      {ok, 0s, "GPS", "invalid NMEA talker"},
      {dir.string(), 0s, "", "select a regular NMEA/RTCM file"},
      {fifo, 0s, "", "select a regular NMEA/RTCM file"},  // and no wait for a writer
      {(dir / "missing").string(), 0s, "", "open " + (dir / "missing").string() + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    auto r = OpenReplayAt(c.path, options, c.target, c.talker, false);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Text(), c.want);
  }
  auto bad = options;
  bad.RTBuffer = 5;
  EXPECT_EQ(OpenReplayAt(ok, bad, 0s, "", false).error().Text(), "RT buffer must be 100–1,000,000 position points.");
}

TEST_F(ReplayTest, PlaysAtTheChosenSpeedAndSkipsLongGaps) {
  // Three seconds of data, then a 30 s gap that must not be waited for.
  const std::string path = write("paced.nmea", gga("GP", 100) + gga("GP", 101) + gga("GP", 102) +
                                                   gga("GP", 103) + gga("GP", 133));
  auto r = OpenReplayAt(path, model::DefaultPlotOptions(), 0s, "", true);
  ASSERT_TRUE(r) << r.error().Text();
  (*r)->SetSpeed(10);
  for (double ignored : {0.0, -1.0, 101.0, std::nan("")}) (*r)->SetSpeed(ignored);
  const auto start = std::chrono::steady_clock::now();
  (*r)->Pause(false);
  ReplayStatus st = waitFor(**r, [](const ReplayStatus& s) { return s.Done; });
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(st.Done);
  EXPECT_EQ(st.Speed, 10);
  EXPECT_EQ(st.Elapsed, 33s);
  EXPECT_EQ(st.Bytes, st.Size);
  EXPECT_EQ(st.Error, "");
  EXPECT_EQ(st.PositionTalker, "GP");
  // Three 1 s steps at ten times speed; the 30 s gap is played at once.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);

  auto [snap, status] = (*r)->Snapshot();
  EXPECT_EQ(snap.Points.size(), 5u);
  EXPECT_EQ(snap.Stats.Sentences, 5u);
  EXPECT_FALSE(snap.Stats.Connected);
  EXPECT_EQ(snap.Logs.size(), 5u);
}

TEST_F(ReplayTest, PlotsOnlyTheChosenTalker) {
  const std::string data = gga("GN", 10) + gga("GP", 10) + gga("GN", 11) + gga("GP", 11);
  const std::string path = write("talkers.nmea", data);
  for (const auto& [talker, want] : {std::pair{std::string(), "GN"}, std::pair{std::string("GP"), "GP"}}) {
    auto r = OpenReplayAt(path, model::DefaultPlotOptions(), 0s, talker, false);
    ASSERT_TRUE(r);
    (*r)->SetSpeed(100);
    ReplayStatus st = waitFor(**r, [](const ReplayStatus& s) { return s.Done; });
    EXPECT_EQ(st.PositionTalker, want);
    EXPECT_EQ((*r)->Snapshot().first.Points.size(), 2u) << want;
  }
}

TEST_F(ReplayTest, SeeksWithoutWaitingAndThenStaysPaused) {
  std::string data;
  for (int minute = 0; minute <= 10; ++minute) data += gga("GP", 3600 + 60 * minute);
  const std::string path = write("long.nmea", data);
  auto r = OpenReplayAt(path, model::DefaultPlotOptions(), 5min, "", true);
  ASSERT_TRUE(r);
  ReplayStatus st = waitFor(**r, [](const ReplayStatus& s) { return s.Elapsed >= 5min; });
  EXPECT_EQ(st.Elapsed, 5min);
  std::this_thread::sleep_for(100ms);
  st = (*r)->Snapshot().second;
  EXPECT_EQ(st.Elapsed, 5min);  // paused at the target
  EXPECT_FALSE(st.Seeking);
  EXPECT_TRUE(st.Paused);
  EXPECT_FALSE(st.Done);
  EXPECT_EQ((*r)->Snapshot().first.Points.size(), 6u);
  (*r)->Close();  // a paused replay stops promptly
  EXPECT_TRUE((*r)->Snapshot().second.Done);
}

TEST_F(ReplayTest, AFileWithoutNMEAOrRTCMIsReported) {
  const auto als = ALSFrame(0x01, 0x07, tervik::receiver::testing::Bytes(92, 0x10));
  const std::string path = write("als.bin", std::string(als.begin(), als.end()));
  auto r = OpenReplayAt(path, model::DefaultPlotOptions(), 0s, "", false);
  ASSERT_TRUE(r);
  ReplayStatus st = waitFor(**r, [](const ReplayStatus& s) { return s.Done; });
  EXPECT_EQ(st.Error, "no checksum-valid NMEA or RTCM messages found");
  EXPECT_EQ((*r)->Snapshot().first.Stats.BXF, 1u);
}

}  // namespace
}  // namespace korvex::source
