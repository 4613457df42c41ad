#include "internal/source/session.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "tervik/base/os_error.h"
#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"
#include "tests/support/temp_dir.h"

namespace korvex::source {
namespace {

namespace fs = std::filesystem;
using tervik::receiver::testing::LinkPair;
using tervik::receiver::testing::NMEALine;
using tervik::receiver::testing::Peer;
using tervik::receiver::testing::ToBytes;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SessionLoggingTest : public ::testing::Test {
 protected:
  SessionLoggingTest() : SessionLoggingTest(LinkPair()) {}
  explicit SessionLoggingTest(
      std::pair<std::unique_ptr<tervik::receiver::testing::SocketLink>, Peer> pair)
      : device(std::move(pair.second)), session(startSession(std::move(pair.first))) {}
  ~SessionLoggingTest() override { session.reset(); }

  // Sends a sentence and waits until the session has taken it in (so the recording has it too).
  void send(const std::string& line) {
    const std::uint64_t before = session->Snapshot().stats.Sentences;
    device.Write(ToBytes(line));
    for (int i = 0; i < 500 && session->Snapshot().stats.Sentences == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Peer device;
  std::unique_ptr<Session> session;
  korvex::testing::TempDir tmp;
  // Not there yet: the recordings make their folders.
  fs::path dir = tmp.path() / "recordings";
};

const std::string kGSA = NMEALine("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");

TEST_F(SessionLoggingTest, RecordsIntoNewFoldersAndReportsTheFinalState) {
  EXPECT_FALSE(session->StopLogging());  // nothing to stop
  EXPECT_EQ(session->LoggingSnapshot().RecordingStats.DeviceFrames, 0u);

  const fs::path file = dir / "2026" / "rover" / "device.raw";
  ASSERT_FALSE(session->StartLogging(file.string(), ""));
  EXPECT_TRUE(session->IsLogging());
  EXPECT_EQ(session->StartLogging((dir / "other.raw").string(), "").Text(),
            "recording already running or stopping");
  EXPECT_FALSE(fs::exists(dir / "other.raw"));
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::owner_write), fs::perms::owner_write);

  send(kGSA);
  send(kGSA);
  ASSERT_FALSE(session->StopLogging());
  EXPECT_EQ(slurp(file), kGSA + kGSA);
  LoggingStatus st = session->LoggingSnapshot();
  EXPECT_FALSE(st.Active);
  EXPECT_FALSE(st.Stopping);
  EXPECT_TRUE(st.RecordingStats.Done);
  EXPECT_EQ(st.RecordingStats.DeviceFrames, 2u);
  EXPECT_FALSE(session->IsLogging());

  // A finished recording makes room for the next; a closed session takes none.
  ASSERT_FALSE(session->StartLogging((dir / "second.raw").string(), (dir / "second.raw").string()));
  session->Close();
  EXPECT_TRUE(session->LoggingSnapshot().RecordingStats.Done);
  EXPECT_EQ(session->StartLogging((dir / "third.raw").string(), "").Text(),
            "connect the device first");
}

TEST_F(SessionLoggingTest, NeverOverwritesAndLeavesNothingAfterAFailedStart) {
  fs::create_directories(dir);
  const fs::path existing = dir / "existing.raw";
  std::ofstream(existing) << "keep me";
  const fs::path fresh = dir / "fresh.raw";

  EXPECT_EQ(session->StartLogging("", "").Text(), "missing recording target");

  tervik::Error err = session->StartLogging(existing.string(), "");
  EXPECT_TRUE(tervik::Is(err, tervik::ErrExist)) << err.Text();
  EXPECT_EQ(err.Text(), "open " + existing.string() + ": file exists");

  // The device file made by this attempt goes away again when the correction file exists.
  err = session->StartLogging(fresh.string(), existing.string());
  EXPECT_TRUE(tervik::Is(err, tervik::ErrExist)) << err.Text();
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(slurp(existing), "keep me");
  EXPECT_FALSE(session->IsLogging());
}

TEST_F(SessionLoggingTest, TheLinkDyingEndsTheRecordingWithClosedFiles) {
  const fs::path file = dir / "device.raw";
  ASSERT_FALSE(session->StartLogging(file.string(), ""));
  send(kGSA);
  device.Close();
  for (int i = 0; i < 500 && !session->LoggingSnapshot().RecordingStats.Done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LoggingStatus st = session->LoggingSnapshot();
  EXPECT_TRUE(st.RecordingStats.Done);
  EXPECT_FALSE(st.RecordingStats.Err) << st.RecordingStats.Err.Text();
  EXPECT_EQ(slurp(file), kGSA);
  EXPECT_FALSE(session->StopLogging());
}

}  // namespace
}  // namespace korvex::source
