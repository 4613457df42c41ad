#include "internal/source/correction_link.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/receiver/test_link.h"
#include "tests/scripted_caster.h"
#include "tests/support/test_data.h"

namespace korvex::source {
namespace {

using namespace std::chrono_literals;
using korvex::testing::CasterConn;
using korvex::testing::ScriptedCaster;

// A raw TCP source sends a real RTCM capture and then stays open; the link writes it to a
// receiver whose device is the other end of a socket pair.
TEST(CorrectionLink, ForwardsToTheReceiverAndEndsWithTheSession) {
  const std::string capture = korvex::testing::ReadTestData("rtcm3/pyrtcm_NTRIP-1300-1302.log");  // 72 frames
  ScriptedCaster source([&](CasterConn& conn) {
    conn.Send(capture);
    conn.WaitClosed(20s);
  });
  auto [device, peer] = tervik::receiver::testing::LinkPair();
  std::shared_ptr<tervik::receiver::Receiver> receiver = tervik::receiver::Receiver::New(std::move(device));
  auto [sessionCtx, endSession] = tervik::WithCancel(tervik::Context::Background());
  ASSERT_FALSE(receiver->Start(sessionCtx));

  std::mutex mu;
  std::vector<std::string> sessionLines;
  correctionLink link([&](std::string line) {
    std::lock_guard lock(mu);
    sessionLines.push_back(std::move(line));
  });
  CorrectionConfig config;
  config.Kind = "tcpcli";
  config.Host = "127.0.0.1";
  config.Port = source.Port();
  ASSERT_FALSE(config.Validate());
  ASSERT_FALSE(link.start(config, receiver, sessionCtx));
  EXPECT_EQ(link.start(config, receiver, sessionCtx).Text(), "Correction is already active");

  const auto written = peer.Read(capture.size(), 20s);
  EXPECT_EQ(std::string(written.begin(), written.end()), capture);
  CorrectionData running = link.snapshot();
  for (int i = 0; i < 500 && running.Status.BytesWritten < capture.size(); ++i) {
    std::this_thread::sleep_for(10ms);
    running = link.snapshot();
  }
  EXPECT_TRUE(running.Status.Active);
  EXPECT_EQ(running.Status.State, "Forwarding");
  EXPECT_EQ(running.Status.RTCM, 72u);

  // The session ending ends the stream; join waits for the task.
  endSession();
  link.join();
  const CorrectionData ended = link.snapshot();
  EXPECT_FALSE(ended.Status.Active);
  EXPECT_EQ(ended.Status.State, "Stopped");
  ASSERT_EQ(ended.Log.size(), 74u);
  std::lock_guard lock(mu);
  ASSERT_EQ(sessionLines.size(), ended.Log.size());
  for (std::size_t i = 0; i < sessionLines.size(); ++i) {
    EXPECT_EQ(sessionLines[i], "[Correction] " + ended.Log[i]);
  }
  (void)receiver->Close();
}

}  // namespace
}  // namespace korvex::source
