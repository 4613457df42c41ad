// Faults in the middle of real work, with real parts: a serial device (socat pty) that disappears
// while it streams, a TCP relay that resets its connection, a caster that closes inside a chunk
// and another that stalls, and a replay file that is cut short or grows while it is read. In
// every case the failure is reported in words, the session stays usable, and what was already
// recorded or shown stays whole.
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/applog/log.h"
#include "internal/source/connection.h"
#include "internal/source/replay.h"
#include "tests/scripted_caster.h"
#include "tests/support/socat_pty.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/test_link.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tervik::receiver::testing::Peer;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> framesOf(std::string_view stream) {
  std::vector<Bytes> frames;
  tervik::receiver::Decoder d;
  d.Feed(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()),
         [&](tervik::receiver::Frame&& f) { frames.push_back(std::move(f.Data)); });
  return frames;
}

std::size_t sizeOf(const std::vector<Bytes>& frames) {
  std::size_t n = 0;
  for (const Bytes& f : frames) n += f.size();
  return n;
}

// The recorded file read back through the decoder must be exactly the first frames of `stream`
// (a real capture, possibly looped), as many as the recording counted, with nothing after them.
void expectWholeFramesOf(const fs::path& file, const std::string& stream, const source::LoggingStatus& st) {
  const std::string recorded = testing::ReadFile(file);
  const std::vector<Bytes> frames = framesOf(recorded);
  EXPECT_EQ(frames.size(), st.RecordingStats.DeviceFrames);
  EXPECT_EQ(recorded.size(), st.RecordingStats.DeviceBytes);
  EXPECT_EQ(sizeOf(frames), recorded.size()) << "the file holds bytes outside whole frames";
  std::string looped = stream;
  while (looped.size() < recorded.size() + stream.size()) looped += stream;
  const std::vector<Bytes> want = framesOf(looped);
  ASSERT_LE(frames.size(), want.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i] != want[i]) {
      ADD_FAILURE() << "recorded frame " << i << " differs from the stream's";
      return;
    }
  }
}

// A real mixed stream: an NMEA log and an MSM7 capture.
std::string mixedCapture() {
  return testing::ReadFile(testing::TestData("nmea/gpsd_ublox-zed-f9p-nmea.log")) +
         testing::ReadFile(testing::TestData("rtcm3/pygnssutils_ntrip_encode_none.bin"));
}

class Fault : public ::testing::Test {
 protected:
  testing::TempDir temp;
  const fs::path& dir = temp.path();
};

// A serial session on a fresh pty pair and the device's end of it.
class SerialFault : public Fault {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ready());
    link = source::DefaultConnection();
    link.Port = pty.A();
    link.Baud = 115200;
    auto opened = source::OpenConnection(link);
    ASSERT_TRUE(opened) << opened.error().Text();
    session = std::move(*opened);
    session->SetApplicationLog(&events);
    const int fd = ::open(pty.B().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    device.emplace(fd);
  }
  void TearDown() override {
    if (session) session->Close();
  }

  std::string eventsShown() {
    std::string all;
    for (const auto& e : events.Drain()) {
      all += fmt::format("{} {} {}\n", e.Module, applog::LevelName(e.Level), e.Message);
    }
    return all;
  }

  testing::SocatPty pty;
  source::ConnectionConfig link;
  applog::Log events;
  std::unique_ptr<source::Session> session;
  std::optional<Peer> device;
};

TEST_F(SerialFault, TheDeviceDisappearsMidStream) {
  const std::string capture = mixedCapture();
  const fs::path file = dir / "device.raw";
  ASSERT_FALSE(session->StartLogging(file.string(), ""));
  // The device streams the capture in a loop until its port goes away.
  std::jthread feeder([&](std::stop_token stop) {
    for (std::size_t at = 0; !stop.stop_requested();) {
      const std::size_t n = std::min<std::size_t>(4096, capture.size() - at);
      if (!device->Send(bytesOf(std::string_view(capture).substr(at, n)))) return;
      at = (at + n) % capture.size();
      std::this_thread::sleep_for(5ms);
    }
  });
  // Cut once the session has taken in both kinds of frames (a sanitizer build may lag behind the
  // bytes read).
  ASSERT_TRUE(testing::WaitUntil([&] {
    const source::Stats st = session->Snapshot().stats;
    return st.Bytes > capture.size() * 3 / 2 && st.Positions > 0 && st.RTCM > 0;
  }));
  pty.Cut();
  // The stats say "disconnected" once the session has recorded why.
  ASSERT_TRUE(testing::WaitUntil([&] { return !session->Snapshot().stats.Connected; })) << "the session did not notice";
  EXPECT_FALSE(session->Connected());
  feeder.join();

  // The reason is the link's (a hung-up terminal reads as the end of the stream), and what was
  // received stays on display.
  const source::PlotData plot = session->Snapshot();
  EXPECT_FALSE(plot.stats.Connected);
  EXPECT_EQ(plot.stats.Error, "EOF");
  EXPECT_GT(plot.stats.Positions, 0u);
  EXPECT_FALSE(plot.points.empty());
  EXPECT_GT(plot.stats.RTCM, 0u);

  // The recording ended with the link and holds whole frames, exactly those of the stream.
  ASSERT_TRUE(testing::WaitUntil([&] { return session->LoggingSnapshot().RecordingStats.Done; }));
  const source::LoggingStatus st = session->LoggingSnapshot();
  EXPECT_FALSE(st.RecordingStats.Err) << st.RecordingStats.Err.Text();
  EXPECT_FALSE(st.Active);
  EXPECT_GE(st.RecordingStats.DeviceFrames, framesOf(capture).size());
  expectWholeFramesOf(file, capture, st);

  // The session answers in words and closes at once.
  EXPECT_FALSE(session->StopLogging());
  EXPECT_EQ(session->StartLogging((dir / "again.raw").string(), "").Text(), "connect the device first");
  source::CorrectionConfig corr;
  corr.Host = "127.0.0.1";
  corr.Mountpoint = "MP";
  EXPECT_EQ(session->StartCorrections(corr).Text(), "Connect the device first");
  const auto start = std::chrono::steady_clock::now();
  session->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(Fault, TheRelayResetsMidStream) {
  // The relay stops inside a frame and then resets the connection.
  const std::string capture = testing::ReadFile(testing::TestData("rtcm3/pygnssutils_pygpsdata-rtcm3.log"));
  // Ten rounds of the capture keep the relay sending well past the start of the recording, also
  // in a sanitizer build; the last round stops two thirds in.
  std::string sent;
  for (int i = 0; i < 10; ++i) sent += capture;
  sent += capture.substr(0, capture.size() * 2 / 3);
  const std::vector<Bytes> frames = framesOf(sent);
  ASSERT_LT(sizeOf(frames), sent.size());
  testing::TcpRelay relay(sent, true);
  source::ConnectionConfig link = source::DefaultConnection();
  link.Kind = "tcpcli";
  link.Host = "127.0.0.1";
  link.TCPPort = relay.Port();
  auto opened = source::OpenConnection(link);
  ASSERT_TRUE(opened) << opened.error().Text();
  source::Session& session = **opened;
  const fs::path file = dir / "relay.raw";
  ASSERT_FALSE(session.StartLogging(file.string(), ""));
  ASSERT_TRUE(testing::WaitUntil([&] { return session.Snapshot().stats.Bytes == sent.size(); }));
  relay.Reset();
  ASSERT_TRUE(testing::WaitUntil([&] { return !session.Snapshot().stats.Connected; }));

  const source::Stats stats = session.Snapshot().stats;
  EXPECT_TRUE(stats.Error.starts_with("read tcp 127.0.0.1:") &&
              stats.Error.ends_with(fmt::format("->127.0.0.1:{}: connection reset by peer", relay.Port())))
      << stats.Error;
  ASSERT_TRUE(testing::WaitUntil([&] { return session.LoggingSnapshot().RecordingStats.Done; }));
  const source::LoggingStatus st = session.LoggingSnapshot();
  EXPECT_FALSE(st.RecordingStats.Err) << st.RecordingStats.Err.Text();
  // The recording started while the relay was sending: it holds the stream's frames from then
  // on, whole and in order, up to the last one completed before the reset.
  const std::string recorded = testing::ReadFile(file);
  const std::vector<Bytes> got = framesOf(recorded);
  EXPECT_EQ(got.size(), st.RecordingStats.DeviceFrames);
  EXPECT_EQ(sizeOf(got), recorded.size()) << "the file holds bytes outside whole frames";
  ASSERT_GT(got.size(), 0u);
  ASSERT_LE(got.size(), frames.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), frames.end() - static_cast<std::ptrdiff_t>(got.size())));
  if (stats.Dropped == 0) {
    const auto rtcm = std::count_if(frames.begin(), frames.end(), [](const Bytes& f) { return f[0] == 0xD3; });
    EXPECT_EQ(stats.RTCM, static_cast<std::uint64_t>(rtcm));
  }
  EXPECT_FALSE(session.StopLogging());
  session.Close();
}

// The de-chunked data of a chunked body, up to `end` (complete chunks and the part of the chunk
// `end` falls in); the number of complete chunks.
std::pair<std::string, int> dechunked(const std::string& body, std::size_t end) {
  std::string out;
  int chunks = 0;
  std::size_t at = 0;
  while (at < end) {
    const std::size_t line = body.find("\r\n", at);
    const std::size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
    if (size == 0) break;
    const std::size_t data = line + 2;
    out += body.substr(data, std::min(size, end > data ? end - data : 0));
    if (data + size > end) break;
    ++chunks;
    at = data + size + 2;
  }
  return {out, chunks};
}

TEST_F(SerialFault, ACasterClosesMidChunkAndAnotherStalls) {
  // The device side takes in what the session writes.
  std::mutex mu;
  std::string got;
  std::jthread drain([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      Bytes b = device->Read(65536, 50ms);
      std::lock_guard lock(mu);
      got.append(b.begin(), b.end());
    }
  });
  auto received = [&] {
    std::lock_guard lock(mu);
    return got;
  };
  const fs::path deviceFile = dir / "device.raw", correctionFile = dir / "corrections.raw";
  ASSERT_FALSE(session->StartLogging(deviceFile.string(), correctionFile.string()));

  // A real chunked body (one RTCM frame per chunk), cut 20 bytes into its 101st chunk.
  const std::string body = testing::ReadFile(testing::TestData("ntrip/pygnssutils_ntrip_encode_chunked.bin"));
  std::size_t cut = 0;
  for (int i = 0; i <= 100; ++i) {
    const std::size_t line = body.find("\r\n", cut);
    ASSERT_NE(line, std::string::npos);
    cut = i < 100 ? line + 2 + std::stoul(body.substr(cut, line - cut), nullptr, 16) + 2 : line + 2 + 20;
  }
  const auto [want, chunks] = dechunked(body, cut);
  ASSERT_EQ(chunks, 100);
  testing::ScriptedCaster closing([&](testing::CasterConn& conn) {
    conn.ReadRequest();
    conn.Send("HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n" +
              body.substr(0, cut));
  });
  source::CorrectionConfig config;
  config.Host = "127.0.0.1";
  config.Port = closing.Port();
  config.Mountpoint = "MP";
  ASSERT_FALSE(session->StartCorrections(config));
  ASSERT_TRUE(testing::WaitUntil([&] { return !session->CorrectionSnapshot().Status.Active; }, 20s));
  source::CorrectionData ended = session->CorrectionSnapshot();
  EXPECT_EQ(ended.Status.State, "corrsource: source read failed or timed out");
  EXPECT_EQ(ended.Status.BytesWritten, want.size());
  EXPECT_EQ(ended.Status.RTCM, 100u);
  EXPECT_TRUE(testing::WaitUntil([&] { return received().size() >= want.size(); }));
  EXPECT_TRUE(received() == want) << received().size() << " of " << want.size() << " bytes";
  EXPECT_NE(eventsShown().find("Correction ERROR Correction forwarding failed"), std::string::npos);

  // The next caster answers, sends a little and then says nothing more: the link to the device
  // stays in use, and stopping the stream does not wait for the caster.
  const std::string capture = testing::ReadFile(testing::TestData("rtcm3/pyrtcm_NTRIP-1300-1302.log"));
  testing::ScriptedCaster stalling([&](testing::CasterConn& conn) {
    conn.ReadRequest();
    conn.Send("ICY 200 OK\r\n" + capture.substr(0, 5000));
    conn.WaitClosed(30s);
  });
  config.Port = stalling.Port();
  ASSERT_FALSE(session->StartCorrections(config));
  ASSERT_TRUE(testing::WaitUntil([&] { return session->CorrectionSnapshot().Status.BytesWritten == 5000; }));
  const std::string nmea = testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log"));
  device->Write(bytesOf(nmea));
  EXPECT_TRUE(testing::WaitUntil([&] { return session->Snapshot().stats.Positions == 122; }));
  EXPECT_TRUE(session->CorrectionSnapshot().Status.Active);
  const auto start = std::chrono::steady_clock::now();
  session->StopCorrections();
  ASSERT_TRUE(testing::WaitUntil([&] { return !session->CorrectionSnapshot().Status.Active; }, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(session->CorrectionSnapshot().Status.State, "Stopped");
  EXPECT_TRUE(session->Connected());

  // Both streams' whole frames are in the correction file, the device's in its own.
  EXPECT_FALSE(session->StopLogging());
  const source::LoggingStatus st = session->LoggingSnapshot();
  const std::vector<Bytes> corrections = framesOf(testing::ReadFile(correctionFile));
  const std::vector<Bytes> wantCorrections = framesOf(want + capture.substr(0, 5000));
  EXPECT_EQ(corrections, wantCorrections);
  EXPECT_EQ(st.RecordingStats.CorrectionFrames, wantCorrections.size());
  EXPECT_EQ(framesOf(testing::ReadFile(deviceFile)), framesOf(nmea));
}

// Replay of a file that changes under it: opened paused, so that the reading task has read at
// most its first block when the file changes.
class ReplayFault : public Fault {
 protected:
  std::string copyOf(const std::string& capture) {
    const fs::path p = dir / "replay.nmea";
    std::ofstream(p, std::ios::binary) << capture;
    return p.string();
  }
  static source::ReplayStatus playToTheEnd(source::Replay& r) {
    r.SetSpeed(100);
    r.Pause(false);
    source::ReplayStatus st;
    for (int i = 0; i < 2000; ++i) {
      st = r.Snapshot().second;
      if (st.Done) break;
      std::this_thread::sleep_for(10ms);
    }
    return st;
  }
};

TEST_F(ReplayFault, AFileCutShortWhileReadIsReportedNotPassedOffAsComplete) {
  const std::string capture = testing::ReadFile(testing::TestData("nmea/gpsd_gpsdf.log"));
  ASSERT_GT(capture.size(), 100000u);
  const std::string path = copyOf(capture);
  auto r = source::OpenReplayAt(path, model::DefaultPlotOptions(), 0s, "", true);
  ASSERT_TRUE(r) << r.error().Text();
  std::this_thread::sleep_for(100ms);
  const std::size_t kept = 80000;  // inside a sentence, beyond the first block read
  fs::resize_file(path, kept);
  const source::ReplayStatus st = playToTheEnd(**r);
  ASSERT_TRUE(st.Done);
  EXPECT_EQ(st.Size, static_cast<std::int64_t>(capture.size()));
  EXPECT_EQ(st.Error, fmt::format("file shrank while being read: {} of {} bytes", kept, capture.size()));
  // Everything that was there has been played, frame by frame.
  const std::vector<Bytes> frames = framesOf(std::string_view(capture).substr(0, kept));
  EXPECT_EQ(st.Bytes, static_cast<std::int64_t>(sizeOf(frames)));
  EXPECT_EQ((*r)->Snapshot().first.Stats.Bytes, sizeOf(frames));
  EXPECT_GT((*r)->Snapshot().first.Points.size(), 0u);
}

TEST_F(ReplayFault, AFileThatGrowsWhileReadIsPlayedToItsNewEnd) {
  const std::string capture = testing::ReadFile(testing::TestData("nmea/gpsd_gpsdf.log"));
  const std::string more = testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log"));
  const std::string path = copyOf(capture);
  auto r = source::OpenReplayAt(path, model::DefaultPlotOptions(), 0s, "", true);
  ASSERT_TRUE(r) << r.error().Text();
  std::this_thread::sleep_for(100ms);
  std::ofstream(path, std::ios::binary | std::ios::app) << more;
  const source::ReplayStatus st = playToTheEnd(**r);
  ASSERT_TRUE(st.Done);
  EXPECT_EQ(st.Error, "");
  const auto [snap, status] = (*r)->Snapshot();
  EXPECT_EQ(snap.Stats.Bytes, sizeOf(framesOf(capture + more)));
  EXPECT_EQ(snap.Stats.Types.at("GNGGA"), 50u);  // the appended log's own talker
}

}  // namespace
}  // namespace korvex
