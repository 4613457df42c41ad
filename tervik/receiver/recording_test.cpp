/*
 * Tests drive a real Receiver over an in-memory link pair and check what a recording writes into
 * files created in a temporary directory. A subscription to every protocol lets each test wait
 * until the receiver has dispatched a device frame, and so has handed it to the recording, before
 * it goes on. Recordings are started with RecordingOptions, stopped with a bounded context, and
 * then judged by the file contents and the RecordingStats they report.
 */
#include "tervik/receiver/recording.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/receiver/receiver.h"
#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"
#include "tests/support/os.h"
#include "tests/support/temp_dir.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using testing::ALSFrame;
using testing::Append;
using testing::Bytes;
using testing::NMEALine;
using testing::RTCMFrame;
using testing::RTCMPayload;
using testing::ToBytes;

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty bytes.
Bytes Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Only the context of the returned pair is kept; it ends on its own after `s` seconds.
Context WithinSeconds(int s) { return WithTimeout(Context(), std::chrono::seconds(s)).first; }

class RecordingTest : public ::testing::Test {
 protected:
  // The subscription is for every protocol with room for 4096 frames, so FromDevice can wait for
  // each frame without it being dropped.
  RecordingTest() {
    auto [l, p] = testing::LinkPair();
    peer.emplace(std::move(p));
    rx = Receiver::New(std::move(l));
    auto s = rx->Subscribe(Protocol::Any, 4096);
    sub.emplace(std::move(*s));
    EXPECT_FALSE(rx->Start(Context()));
  }
  // Runs after every test, including those that closed the receiver themselves, so a second Close
  // must also report no error.
  ~RecordingTest() override { EXPECT_FALSE(rx->Close()); }

  // CreateExclusive refuses an existing name, so each name is created once per test.
  File Create(const std::string& name) {
    Result<File> f = File::CreateExclusive((dir / name).string());
    EXPECT_TRUE(f) << f.error().Text();
    return std::move(*f);
  }

  // Sends `frame` from the device and waits until the receiver has dispatched it (and so handed
  // it to the recording).
  void FromDevice(const Bytes& frame) {
    peer->Write(frame);
    auto got = sub->C().Recv(WithinSeconds(5));
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->Data, frame);
  }

  korvex::testing::TempDir tmp;
  fs::path dir = tmp.path();
  std::optional<testing::Peer> peer;
  std::shared_ptr<Receiver> rx;
  std::optional<Subscription> sub;
};

TEST_F(RecordingTest, RefusesBadOptionsAndTargets) {
  File device = Create("device.raw");
  File correction = Create("correction.raw");
  // Non-empty, so only the size check refuses it.
  File written = Create("written.raw");
  ASSERT_FALSE(written.Write(ToBytes("old data")).err);
  // One byte written and then truncated: its size is zero but its offset stays at one, so only the
  // offset check refuses it.
  File moved = Create("moved.raw");
  ASSERT_FALSE(moved.Write(ToBytes("x")).err);
  ASSERT_FALSE(moved.Truncate(0));
  // Opens but is not a regular file.
  Result<File> nullDevice = File::OpenForReading(korvex::testing::NullDevice());
  ASSERT_TRUE(nullDevice) << nullDevice.error().Text();
  File devNull = std::move(*nullDevice);

  struct Case {
    const char* name;
    RecordingOptions opts;
    std::string want;
  };
  // Fields follow RecordingOptions in order: device, correction, CorrectionToDevice, QueueBytes,
  // QueueItems. Each case is built to fail exactly one check, in the order checkOptions tries
  // them; "twice" also has two files but is refused earlier.
  const Case cases[] = {
      {"negative bytes", {&device, nullptr, false, -1, 0}, "negative queue limit"},
      {"negative items", {&device, nullptr, false, 0, -1}, "negative queue limit"},
      {"twice", {&device, &correction, true}, "correction target specified twice"},
      {"shared alone", {nullptr, nullptr, true}, "shared recording requires a device file"},
      {"nothing", {}, "no recording target"},
      {"same file", {&device, &device}, "device and correction files must differ"},
      {"not regular", {&devNull}, "recording target must be a regular file"},
      {"not empty", {nullptr, &written}, "recording target must be empty"},
      {"not at start", {&moved}, "recording target offset must be zero"},
  };
  for (const Case& c : cases) {
    auto rec = rx->StartRecording(c.opts);
    ASSERT_FALSE(rec) << c.name;
    EXPECT_EQ(rec.error().Text(), c.want) << c.name;
  }
  // Refused targets are left as they were.
  EXPECT_EQ(Slurp(dir / "written.raw"), ToBytes("old data"));
  // device.raw appeared in several refused cases and still has nothing written to it, so every
  // check runs before any write.
  EXPECT_EQ(fs::file_size(dir / "device.raw"), 0u);
}

TEST_F(RecordingTest, OneAtATimeAndOnlyOnARunningReceiver) {
  File a = Create("a.raw");
  File b = Create("b.raw");
  auto first = rx->StartRecording({&a});
  ASSERT_TRUE(first) << first.error().Text();
  auto second = rx->StartRecording({&b});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), ErrRecordingActive);

  // Stop returns only after the writer has finished, and the recording leaves the receiver before
  // Done is raised, so the next start finds the slot free.
  ASSERT_FALSE((*first)->Stop(WithinSeconds(5)));
  EXPECT_TRUE((*first)->Done().IsRaised());
  auto third = rx->StartRecording({&b});
  ASSERT_TRUE(third) << third.error().Text();

  // The receiver stopping ends the recording without an error of its own.
  EXPECT_FALSE(rx->Close());
  // Closing the receiver stops the writer; no overflow and no failed write, so Err stays empty.
  EXPECT_TRUE((*third)->Done().WaitFor(5s));
  EXPECT_FALSE((*third)->Err());
  File c = Create("c.raw");
  auto late = rx->StartRecording({&c});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), ErrClosed);

  // A receiver that was never started refuses a recording before the options are even read.
  auto idle = Receiver::New(nullptr)->StartRecording({&c});
  ASSERT_FALSE(idle);
  EXPECT_EQ(idle.error(), ErrNotStarted);
}

TEST_F(RecordingTest, DeviceAndCorrectionFramesGoToTheirFiles) {
  File device = Create("device.raw");
  File correction = Create("correction.raw");
  auto rec = rx->StartRecording({&device, &correction});
  ASSERT_TRUE(rec) << rec.error().Text();

  const Bytes gga = ToBytes(NMEALine("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
  const Bytes pvt = ALSFrame(0x01, 0x07, Bytes(92, 0x11));
  const Bytes rtcmA = RTCMFrame(RTCMPayload(1005, 17));
  const Bytes rtcmB = RTCMFrame(RTCMPayload(1077, 60));
  FromDevice(gga);
  FromDevice(pvt);

  // Garbage between two correction frames, and a frame split across two writes.
  Bytes written = rtcmA;
  Append(written, ToBytes("garbage\xd3 nonsense"));
  Append(written, Bytes(rtcmB.begin(), rtcmB.begin() + 10));
  ASSERT_FALSE(rx->Write(WithinSeconds(5), written));
  ASSERT_FALSE(rx->Write(WithinSeconds(5), Bytes(rtcmB.begin() + 10, rtcmB.end())));
  (void)peer->Read(written.size() + rtcmB.size() - 10);

  // Stop drains the queue and syncs, so the files are complete once it returns.
  ASSERT_FALSE((*rec)->Stop(WithinSeconds(5)));
  Bytes wantDevice = gga;
  Append(wantDevice, pvt);
  Bytes wantCorrection = rtcmA;
  Append(wantCorrection, rtcmB);
  EXPECT_EQ(Slurp(dir / "device.raw"), wantDevice);
  EXPECT_EQ(Slurp(dir / "correction.raw"), wantCorrection);

  RecordingStats s = (*rec)->Stats();
  EXPECT_EQ(s.DeviceFrames, 2u);
  EXPECT_EQ(s.DeviceBytes, wantDevice.size());
  EXPECT_EQ(s.CorrectionFrames, 2u);
  EXPECT_EQ(s.CorrectionBytes, wantCorrection.size());
  EXPECT_GT(s.BadCorrectionCandidates, 0u);
  EXPECT_TRUE(s.Done);
  EXPECT_FALSE(s.Overflow);
  EXPECT_FALSE(s.Err);
  EXPECT_EQ(s.QueuedItems, 0);
}

// In a mixed recording, correction frames go into the device file in queue order. FromDevice waits
// for dispatch before each Write, which fixes the order: device line, then correction frame, five
// times.
TEST_F(RecordingTest, MixedRecordingKeepsQueueOrder) {
  File device = Create("mixed.raw");
  auto rec = rx->StartRecording({&device, nullptr, true});
  ASSERT_TRUE(rec) << rec.error().Text();

  Bytes want;
  for (int i = 0; i < 5; ++i) {
    // The index is written as two digits, so each line differs.
    const Bytes fromDevice = ToBytes(NMEALine(fmt::format("GPGSA,A,3,{:02d},,,,,,,,,,,,2.5,1.3,2.1", i)));
    FromDevice(fromDevice);
    Append(want, fromDevice);
    // Message types 1074 to 1078, one for each round.
    const Bytes toDevice = RTCMFrame(RTCMPayload(1074 + i, 20));
    ASSERT_FALSE(rx->Write(WithinSeconds(5), toDevice));
    Append(want, toDevice);
  }
  ASSERT_FALSE((*rec)->Stop(WithinSeconds(5)));
  EXPECT_EQ(Slurp(dir / "mixed.raw"), want);
  RecordingStats s = (*rec)->Stats();
  EXPECT_EQ(s.DeviceFrames, 5u);
  EXPECT_EQ(s.CorrectionFrames, 5u);
}

TEST_F(RecordingTest, OverflowStopsTheRecordingNotTheReceiver) {
  File device = Create("small.raw");
  // A 64-byte queue is smaller than the first frame, so enqueue overflows on it and stops the
  // recording before anything is written.
  auto rec = rx->StartRecording({&device, nullptr, false, 64, 0});
  ASSERT_TRUE(rec) << rec.error().Text();

  const Bytes big = ALSFrame(0x01, 0x07, Bytes(92, 0x22));  // more than the queue holds
  FromDevice(big);
  ASSERT_TRUE((*rec)->Done().WaitFor(5s));
  RecordingStats s = (*rec)->Stats();
  EXPECT_TRUE(s.Overflow);
  EXPECT_EQ(s.Err, ErrRecordingOverflow);
  EXPECT_EQ(s.Err.Text(), "recording queue overflow");
  EXPECT_EQ(s.DeviceFrames, 0u);

  // The link is unaffected, and the receiver takes a new recording.
  FromDevice(ToBytes(NMEALine("GPGSA,A,3,04,,,,,,,,,,,,2.5,1.3,2.1")));
  EXPECT_FALSE(rx->Err());
  File next = Create("next.raw");
  // The overflowed recording has already detached, so a new one is accepted.
  EXPECT_TRUE(rx->StartRecording({&next}));
}

}  // namespace
}  // namespace tervik::receiver
