// A live session over TCP, as when pointing the program at a relay of a receiver's stream: a
// loopback server serves a real recorded capture, the session reads it through the same opening
// code as the window, and ends with the reason when the relay goes away.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "internal/source/connection.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;

using Relay = testing::TcpRelay;

source::ConnectionConfig tcp(int port) {
  source::ConnectionConfig c = source::DefaultConnection();
  c.Kind = "tcpcli";
  c.Host = "127.0.0.1";
  c.TCPPort = port;
  return c;
}

TEST(TCPSession, ReadsARelayedCaptureAndEndsWithTheRelay) {
  const std::string capture =
      testing::ReadFile(testing::TestData("rtcm3/pygnssutils_pygpsdata-rtcm3.log"));
  Relay relay(capture, false);
  ASSERT_NE(relay.Port(), 0);
  auto session = source::OpenConnection(tcp(relay.Port()));
  ASSERT_TRUE(session) << session.error().Text();
  // The stats say "disconnected" only once the session has recorded why.
  ASSERT_TRUE(testing::WaitUntil([&] { return !(*session)->Snapshot().stats.Connected; }));

  const source::Stats stats = (*session)->Snapshot().stats;
  EXPECT_EQ(stats.Bytes, capture.size());
  EXPECT_EQ(stats.Error, "EOF");
  // A session that falls behind drops whole bursts by design (slow sanitizer builds on a busy
  // machine can); every frame must arrive whenever nothing was dropped.
  if (stats.Dropped == 0) {
    EXPECT_EQ(stats.RTCM, 1106u);  // the capture's CRC-valid frames
    EXPECT_EQ(stats.Types.at("RTCM 1077"), 158u);
    EXPECT_EQ(stats.Types.at("GNGGA"), 157u);  // the u-blox base also sends its GGA
  } else {
    EXPECT_LT(stats.RTCM, 1106u);
  }
  std::uint64_t next = 0;
  auto lines = (*session)->LogSince(0, next);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("[RTCM] RTCM 1077(", 0) == 0 && l.find(" GPS MSM7 ") != std::string::npos;
  }));
}

TEST(TCPSession, ClosingWhileTheRelayIsSilentAndDialFailures) {
  Relay relay(testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log")), true);
  auto session = source::OpenConnection(tcp(relay.Port()));
  ASSERT_TRUE(session);
  ASSERT_TRUE(testing::WaitUntil([&] { return (*session)->Snapshot().stats.Positions == 122; }));
  EXPECT_TRUE((*session)->Connected());
  const auto start = std::chrono::steady_clock::now();
  (*session)->Close();  // the relay is silent now: the read must still give way promptly
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE((*session)->Snapshot().stats.Connected);

  int unused = 0;
  {
    Relay closed("", false);
    unused = closed.Port();
  }
  auto refused = source::OpenConnection(tcp(unused));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), fmt::format("dial tcp 127.0.0.1:{}: connect: connection refused", unused));
  auto invalid = source::OpenConnection(tcp(0));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Text(), "enter a host and TCP port 1–65535");
}

}  // namespace
}  // namespace korvex
