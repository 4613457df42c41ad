#include "internal/source/session.h"

#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"

namespace korvex::source {
namespace {

using tervik::receiver::testing::ALSFrame;
using tervik::receiver::testing::LinkPair;
using tervik::receiver::testing::NMEALine;
using tervik::receiver::testing::Peer;
using tervik::receiver::testing::ToBytes;

std::string gga(const std::string& time, int quality = 4) {
  return NMEALine(fmt::format("GNGGA,{},4807.0380,N,01131.0000,E,{},12,0.9,545.4,M,46.9,M,,", time,
                              quality));
}

// Waits (bounded) until `ready` holds for the session's stats.
bool waitFor(Session& s, const std::function<bool(const Stats&)>& ready) {
  for (int i = 0; i < 500; ++i) {
    if (ready(s.Snapshot().stats)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Running {
  std::unique_ptr<Session> session;
  Peer device;
};

Running start() {
  auto [link, peer] = LinkPair();
  return {startSession(std::move(link)), std::move(peer)};
}

TEST(Session, AccumulatesWhatTheReceiverSends) {
  auto [session, device] = start();
  std::string stream = NMEALine("GNRMC,235959.00,A,4807.038,N,01131.000,E,0.0,0.0,311224,,,A") +
                       gga("235959.00") + gga("000001.00", 1) + gga("000000.00") +
                       gga("000002.00", 0) + "$GPTXT,bad*00\r\n";
  device.Write(ToBytes(stream));
  auto als = ALSFrame(0x0A, 0x04, tervik::receiver::testing::Bytes(40, 0x41));
  device.Write(als);
  ASSERT_TRUE(waitFor(*session, [](const Stats& s) { return s.BXF == 1; }));

  PlotData snap = session->Snapshot();
  const Stats& st = snap.stats;
  EXPECT_EQ(st.Bytes, stream.size() + als.size());
  EXPECT_EQ(st.Sentences, 5u);
  EXPECT_EQ(st.Invalid, 0u);  // the wrong checksum never gets past the frame decoder
  EXPECT_EQ(st.Positions, 2u);
  EXPECT_EQ(st.UnusableGGA, 2u);  // one second back, and quality 0
  EXPECT_EQ(st.Types.at("GNGGA"), 4u);
  EXPECT_EQ(st.Types.at("GNRMC"), 1u);
  EXPECT_EQ(st.Types.at("BXF 0A04"), 1u);
  EXPECT_TRUE(st.Connected);
  ASSERT_EQ(snap.points.size(), 2u);
  EXPECT_EQ(snap.points[0].T, 86399.0);
  EXPECT_EQ(snap.points[1].T, 86401.0);
  EXPECT_NEAR(snap.points[0].E, 0, 1e-6);

  // Quality 0 cleared the live position; the plotted one before it had the RMC's date.
  EXPECT_EQ(session->LivePosition().Quality, 0);
  std::uint64_t next = 0;
  auto lines = session->LogSince(0, next);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.front().rfind("[ASCII] $GNRMC", 0), 0u);
  EXPECT_EQ(lines.back(), "[BXF] BXF 0x0A04 (40)");
  EXPECT_EQ(session->LogSince(next, next).size(), 0u);
  EXPECT_FALSE(session->MessageTypes().empty());

  // An unchanged revision hands the caller's buffer back untouched.
  PlotData again = session->PlotSnapshot({}, snap.revision);
  EXPECT_TRUE(again.points.empty());
  EXPECT_EQ(again.revision, snap.revision);
}

TEST(Session, LivePositionCarriesTheDate) {
  auto [session, device] = start();
  device.Write(ToBytes(NMEALine("GNRMC,235959.00,A,4807.038,N,01131.000,E,0.0,0.0,311224,,,A") +
                       gga("000001.00")));
  ASSERT_TRUE(waitFor(*session, [](const Stats& s) { return s.Positions == 1; }));
  LivePosition live = session->LivePosition();
  EXPECT_EQ(live.Quality, 4);
  EXPECT_EQ(live.UTCText(), "25-01-01 00:00:01.00");
  auto latest = session->LatestPosition();
  ASSERT_TRUE(latest);
  EXPECT_NEAR(latest->Lat, 48.1173, 1e-4);
  EXPECT_NEAR(latest->H, 545.4 + 46.9, 1e-9);
}

TEST(Session, RingKeepsTheNewestAndLogKeepsTheLastThousand) {
  auto [session, device] = start();
  model::PlotOptions options = model::DefaultPlotOptions();
  options.RTBuffer = 100;
  ASSERT_FALSE(session->SetPlotOptions(options));
  options.RTBuffer = 5;
  EXPECT_TRUE(session->SetPlotOptions(options));  // refused, nothing changes

  // In batches the session's queue can hold: a burst beyond it would be dropped, by design.
  for (int batch = 0; batch < 15; ++batch) {
    std::string stream;
    for (int i = batch * 100; i < (batch + 1) * 100; ++i) {
      stream += gga(fmt::format("12{:02d}{:02d}.00", i / 60 % 60, i % 60));
    }
    device.Write(ToBytes(stream));
    const std::uint64_t want = (batch + 1) * 100;
    ASSERT_TRUE(waitFor(*session, [&](const Stats& s) { return s.Positions == want; }));
  }
  EXPECT_EQ(session->Snapshot().stats.Dropped, 0u);
  auto points = session->Snapshot().points;
  ASSERT_EQ(points.size(), 100u);
  EXPECT_EQ(points.front().T, 12 * 3600 + 1400.0);
  EXPECT_EQ(points.back().T, 12 * 3600 + 1499.0);

  std::uint64_t next = 0;
  auto lines = session->LogSince(0, next);
  EXPECT_EQ(next, 1500u);
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_NE(lines.front().find("120820.00"), std::string::npos);  // line 500
  EXPECT_TRUE(session->LogSince(5000, next).empty());
  EXPECT_EQ(next, 1500u);
}

TEST(Session, EndsWhenTheDeviceGoesAway) {
  auto [session, device] = start();
  device.Write(ToBytes(gga("120000.00")));
  ASSERT_TRUE(waitFor(*session, [](const Stats& s) { return s.Positions == 1; }));
  EXPECT_TRUE(session->Connected());
  device.Close();
  ASSERT_TRUE(waitFor(*session, [](const Stats& s) { return !s.Connected; }));
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->Snapshot().stats.Error, "EOF");
  EXPECT_EQ(session->LivePosition().Quality, 0);
  EXPECT_FALSE(session->LatestPosition());
  EXPECT_EQ(session->Snapshot().points.size(), 1u);  // the data stay
  session->Close();
}

TEST(Session, SignalsFollowGSVAndGSARounds) {
  auto [session, device] = start();
  std::string stream = NMEALine("GPGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0") +
                       NMEALine("GPGSV,2,2,05,09,00,100,30") +  // no round open: refused and counted
                       NMEALine("GPGSV,2,1,05,05,45,120,40,07,10,200,35,08,20,100,31,12,30,100,20") +
                       NMEALine("GPGSV,2,2,05,13,40,100,30") + gga("120000.00");
  device.Write(ToBytes(stream));
  ASSERT_TRUE(waitFor(*session, [](const Stats& s) { return s.Positions == 1; }));
  EXPECT_EQ(session->Snapshot().stats.Invalid, 1u);
  auto [rows, inventory] = session->SignalSnapshot();
  EXPECT_EQ(inventory.InViewCount, 5);
  EXPECT_EQ(inventory.UsedCount, 1);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].Label, "G05");
  EXPECT_TRUE(rows[0].Used);
  EXPECT_FALSE(rows[1].Used);
}

}  // namespace
}  // namespace korvex::source
