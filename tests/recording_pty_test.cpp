// Raw recording on a receiver behind a serial line (a socat pty pair) carrying real captures: the
// recorded files read back through the frame decoder to exactly what was dispatched and written,
// and a disk that fills up mid-frame leaves the file at its last whole frame while the link and
// the session go on.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/source/session.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/receiver.h"
#include "tervik/receiver/recording.h"
#include "tervik/receiver/test_link.h"
#include "tervik/transport/serial.h"
#include "tests/support/socat_pty.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tervik::receiver::Frame;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> framesOf(const Bytes& stream) {
  std::vector<Bytes> frames;
  tervik::receiver::Decoder d;
  d.Feed(stream, [&](Frame&& f) { frames.push_back(std::move(f.Data)); });
  return frames;
}

// Names the first frame that differs instead of printing both streams.
void expectSameFrames(const std::vector<Bytes>& got, const std::vector<Bytes>& want, const char* what) {
  EXPECT_EQ(got.size(), want.size()) << what;
  const std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << what << ": frame " << i << " differs (" << got[i].size() << " vs "
                    << want[i].size() << " bytes)";
      return;
    }
  }
}

tervik::Context within(tervik::Duration d) { return tervik::WithTimeout(tervik::Context(), d).first; }

class RecordingOverPty : public ::testing::Test {
 protected:
  // The test's end of the cable, as the device writing to the serial port.
  std::optional<tervik::receiver::testing::Peer> deviceEnd() {
    const int fd = ::open(pty.B().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return tervik::receiver::testing::Peer(fd);
  }

  korvex::testing::TempDir tmp;
  fs::path dir = tmp.path();
  testing::SocatPty pty;
};

TEST_F(RecordingOverPty, MixedRecordingHoldsEveryDispatchedAndWrittenFrame) {
  ASSERT_TRUE(pty.Ready());
  auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
  ASSERT_TRUE(port) << port.error().Text();
  auto rx = tervik::receiver::Receiver::New(std::move(*port));
  auto sub = rx->Subscribe(tervik::receiver::Protocol::Any, 100000);
  ASSERT_TRUE(sub);
  ASSERT_FALSE(rx->Start(tervik::Context()));
  auto device = deviceEnd();
  ASSERT_TRUE(device);

  auto file = tervik::File::CreateExclusive((dir / "mixed.raw").string());
  ASSERT_TRUE(file);
  auto rec = rx->StartRecording({.DeviceFile = &*file, .CorrectionToDevice = true});
  ASSERT_TRUE(rec) << rec.error().Text();

  // The device sends a real NMEA log while a real correction stream goes the other way, with
  // noise between its writes that must be counted and left out.
  const Bytes nmea = bytesOf(testing::ReadFile(testing::TestData("nmea/gpsd_ublox-zed-f9p-nmea.log")));
  const Bytes rtcm = bytesOf(testing::ReadFile(testing::TestData("rtcm3/pygnssutils_ntrip_encode_none.bin")));
  ASSERT_FALSE(nmea.empty());
  ASSERT_FALSE(rtcm.empty());
  // The correction stream is the capture's frames back to back; noise goes between the first
  // two, and the rest follows in pieces that split frames.
  const std::vector<Bytes> wantCorrection = framesOf(rtcm);
  Bytes corrections;
  for (const Bytes& f : wantCorrection) corrections.insert(corrections.end(), f.begin(), f.end());
  const Bytes noise = bytesOf("\xd3\x00 noise $GP");
  std::jthread feeder([&] { device->Write(nmea); });
  std::jthread drain([&] { (void)device->Read(corrections.size() + noise.size(), 20s); });
  ASSERT_FALSE(rx->Write(within(5s), wantCorrection[0]));
  ASSERT_FALSE(rx->Write(within(5s), noise));
  for (std::size_t at = wantCorrection[0].size(); at < corrections.size(); at += 1000) {
    const auto piece =
        std::span(corrections).subspan(at, std::min<std::size_t>(1000, corrections.size() - at));
    ASSERT_FALSE(rx->Write(within(5s), piece));
  }
  feeder.join();

  const std::vector<Bytes> wantDevice = framesOf(nmea);
  std::vector<Bytes> dispatched;
  while (dispatched.size() < wantDevice.size()) {
    auto f = sub->C().Recv(within(10s));
    ASSERT_TRUE(f) << "dispatched " << dispatched.size() << " of " << wantDevice.size();
    dispatched.push_back(f->Data);
  }
  ASSERT_FALSE((*rec)->Stop(within(10s)));
  expectSameFrames(dispatched, wantDevice, "dispatched");

  // Device frames are NMEA and correction frames RTCM here, so the file splits back apart.
  std::vector<Bytes> recordedDevice, recordedCorrection;
  for (Bytes& f : framesOf(bytesOf(testing::ReadFile(dir / "mixed.raw")))) {
    (f[0] == '$' ? recordedDevice : recordedCorrection).push_back(std::move(f));
  }
  expectSameFrames(recordedDevice, dispatched, "recorded device");
  expectSameFrames(recordedCorrection, wantCorrection, "recorded correction");
  const auto stats = (*rec)->Stats();
  EXPECT_EQ(stats.DeviceFrames, wantDevice.size());
  EXPECT_EQ(stats.CorrectionFrames, wantCorrection.size());
  EXPECT_GT(stats.BadCorrectionCandidates, 0u);
  EXPECT_FALSE(stats.Err);
  EXPECT_FALSE(rx->Close());
}

// Limits the size of files this process writes, and gives the old limit back at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
};

TEST_F(RecordingOverPty, AFullDiskCutsTheFileBackToTheLastWholeFrame) {
  ASSERT_TRUE(pty.Ready());
  auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
  ASSERT_TRUE(port) << port.error().Text();
  auto session = source::startSession(std::move(*port));
  auto device = deviceEnd();
  ASSERT_TRUE(device);

  const rlim_t limit = 20000;
  const fs::path path = dir / "device.raw";
  const Bytes nmea = bytesOf(testing::ReadFile(testing::TestData("nmea/gpsd_gpsdf.log")));
  ASSERT_GT(nmea.size(), 3 * limit);
  {
    FileSizeLimit fsize(limit);
    ASSERT_TRUE(fsize.ok());
    ASSERT_FALSE(session->StartLogging(path.string(), ""));
    device->Write(std::span(nmea).first(nmea.size() / 2));
    for (int i = 0; i < 1000 && !session->LoggingSnapshot().RecordingStats.Done; ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  const source::LoggingStatus st = session->LoggingSnapshot();
  ASSERT_TRUE(st.RecordingStats.Done);
  EXPECT_EQ(st.RecordingStats.Err.Text(), "device recording write: write " + path.string() + ": file too large");
  EXPECT_FALSE(st.RecordingStats.TruncateFailed);
  EXPECT_FALSE(st.Active);

  // The file holds whole frames only: exactly the first frames of the stream, and nothing after
  // the failed one.
  const Bytes recorded = bytesOf(testing::ReadFile(path));
  EXPECT_EQ(recorded.size(), st.RecordingStats.DeviceBytes);
  EXPECT_LE(recorded.size(), limit);
  const std::vector<Bytes> frames = framesOf(recorded);
  const std::vector<Bytes> stream = framesOf(nmea);
  ASSERT_EQ(frames.size(), st.RecordingStats.DeviceFrames);
  ASSERT_LE(frames.size(), stream.size());
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), stream.begin()));
  std::size_t whole = 0;
  for (const Bytes& f : frames) whole += f.size();
  EXPECT_EQ(whole, recorded.size());

  // The link and the session carry on.
  const std::uint64_t before = session->Snapshot().stats.Bytes;
  device->Write(std::span(nmea).subspan(nmea.size() / 2));
  for (int i = 0; i < 500 && session->Snapshot().stats.Bytes == before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(session->Snapshot().stats.Bytes, before);
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(session->StopLogging().Text(), st.RecordingStats.Err.Text());
  session->Close();
}

}  // namespace
}  // namespace korvex
