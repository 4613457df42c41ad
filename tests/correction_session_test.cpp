// The correction session end to end: a live session on a pseudo-terminal "receiver" pulls a
// correction stream from a scripted caster and writes it to the device; the test plays the
// device at the pty's other end.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "internal/applog/log.h"
#include "internal/source/connection.h"
#include "tests/scripted_caster.h"
#include "tests/support/socat_pty.h"
#include "tests/support/test_data.h"
#include "tervik/receiver/stream.h"
#include "tervik/transport/serial.h"

namespace korvex::testing {
namespace {

using source::CorrectionConfig;
using source::CorrectionData;

// Fix quality 1, so the correction client treats it as a valid position. The upload is compared
// with this string exactly, including the CRLF.
const std::string kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// The device: keeps every byte the session writes to it, and can send it sentences.
class Device {
 public:
  // Opens the pty's other end at 115200 baud. On failure it records a test failure and leaves
  // port_ empty, so no reader thread starts.
  explicit Device(const std::string& path) {
    auto port = tervik::transport::OpenSerial({.Device = path, .BaudRate = 115200});
    if (!port) {
      ADD_FAILURE() << port.error().Text();
      return;
    }
    port_ = std::move(*port);
    // The stop request is checked only between reads. Every read's bytes, including empty reads,
    // are appended under mu_ until a read reports an error.
    reader_ = std::jthread([this](std::stop_token stop) {
      std::uint8_t buf[4096];
      while (!stop.stop_requested()) {
        tervik::IOResult r = port_->Read(buf);
        if (r.err) break;
        std::lock_guard lock(mu_);
        got_.append(buf, buf + r.n);
      }
    });
  }
  // The body runs before members are destroyed, so the stop request and the Close happen before
  // reader_ is joined.
  ~Device() {
    reader_.request_stop();
    if (port_) {
      EXPECT_FALSE(port_->Close());
    }
  }
  // Returns a copy taken under the lock, so callers never race the reader thread.
  std::string Got() {
    std::lock_guard lock(mu_);
    return got_;
  }
  // Waits until `n` bytes arrived, at most 20 s.
  std::string WaitFor(std::size_t n) {
    // 1000 rounds of 20 ms make the 20 s bound. If fewer than `n` bytes arrived it returns what it
    // has, so callers compare the contents.
    for (int i = 0; i < 1000 && Got().size() < n; ++i) std::this_thread::sleep_for(20ms);
    return Got();
  }
  void Send(const std::string& s) {
    (void)tervik::receiver::WriteAll(*port_, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }

 private:
  std::unique_ptr<tervik::ReadWriteCloser> port_;
  std::mutex mu_;
  std::string got_;
  // Declared last, so it is destroyed first: the thread is joined before got_, mu_ and port_,
  // which it uses, go away.
  std::jthread reader_;
};

class CorrectionSession : public ::testing::Test {
 protected:
  // A failed ASSERT returns early from SetUp and leaves session_ null, which TearDown guards
  // against. The session opens pty end A before the device opens end B.
  void SetUp() override {
    ASSERT_TRUE(pty_.Ready());
    source::ConnectionConfig link = source::DefaultConnection();
    link.Port = pty_.A();
    link.Baud = 115200;
    auto opened = source::OpenConnection(link);
    ASSERT_TRUE(opened) << opened.error().Text();
    session_ = std::move(*opened);
    session_->SetApplicationLog(&log_);
    device_ = std::make_unique<Device>(pty_.B());
  }
  void TearDown() override {
    // The session is closed before the device, so the device's port is still open while the
    // session shuts down.
    if (session_) session_->Close();
    device_.reset();
  }

  CorrectionConfig casterConfig(const ScriptedCaster& caster) {
    CorrectionConfig config;
    config.Host = "127.0.0.1";
    config.Port = caster.Port();
    config.Mountpoint = "/MP";
    config.Username = "rover";
    // A distinct password lets the tests search everything shown for it and confirm it never
    // appears.
    config.Password = "pw-not-for-logs";
    return config;
  }

  // Polls until the stream has ended (at most 20 s).
  CorrectionData waitInactive() {
    // Polls 1000 times at 20 ms. If the stream is still active at the end, it returns the last
    // snapshot as it is.
    CorrectionData d = session_->CorrectionSnapshot();
    for (int i = 0; i < 1000 && d.Status.Active; ++i) {
      std::this_thread::sleep_for(20ms);
      d = session_->CorrectionSnapshot();
    }
    return d;
  }

  // Every line the user could ever see: events, session log, correction log and state.
  std::string everythingShown(const CorrectionData& d) {
    std::string all = d.Status.State + "\n";
    // Drain empties log_, so a second call sees only the events logged after the first. LogSince
    // starts at 0 and ignores `next`.
    for (const auto& e : log_.Drain()) all += e.Module + " " + std::string(applog::LevelName(e.Level)) + " " + e.Message + "\n";
    std::uint64_t next = 0;
    for (const auto& line : session_->LogSince(0, next)) all += line + "\n";
    for (const auto& line : d.Log) all += line + "\n";
    return all;
  }

  SocatPty pty_;
  applog::Log log_;
  std::unique_ptr<source::Session> session_;
  std::unique_ptr<Device> device_;
};

TEST_F(CorrectionSession, ForwardsTheStreamToTheDeviceAndStops) {
  const std::string capture = ReadFile(TestData("rtcm3/pyrtcm_NTRIP-1300-1302.log"));  // 72 frames
  ASSERT_FALSE(capture.empty());
  std::mutex mu;
  std::string uploaded;
  ScriptedCaster caster([&](CasterConn& conn) {
    conn.ReadRequest();
    conn.Send("ICY 200 OK\r\n");
    conn.Send(capture);
    std::string line = conn.ReadLine(10s);
    {
      std::lock_guard lock(mu);
      uploaded = line;
    }
    conn.WaitClosed(20s);
  });
  CorrectionConfig config = casterConfig(caster);
  config.SendGGA = true;

  // An empty config is refused with the host message. Once one stream is active, a second start is
  // refused.
  EXPECT_EQ(session_->StartCorrections(CorrectionConfig{}).Text(), "Enter a server hostname or IP address");
  ASSERT_FALSE(session_->StartCorrections(config));
  EXPECT_EQ(session_->StartCorrections(config).Text(), "Correction is already active");

  EXPECT_TRUE(device_->WaitFor(capture.size()) == capture) << device_->Got().size() << " of " << capture.size();
  // Resends the GGA every 50 ms, at most 100 times, until the caster has read a line. Sentences
  // that arrive before the client has a position to upload get no reply.
  for (int i = 0; i < 100; ++i) {
    device_->Send(kGGA);
    std::lock_guard lock(mu);
    if (!uploaded.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  CorrectionData running = session_->CorrectionSnapshot();
  EXPECT_TRUE(running.Status.Active);
  EXPECT_EQ(running.Status.State, "Forwarding");
  EXPECT_EQ(running.Status.BytesRead, capture.size());
  EXPECT_EQ(running.Status.BytesWritten, capture.size());
  EXPECT_EQ(running.Status.RTCM, 72u);
  EXPECT_TRUE(running.Status.GGAEnabled);
  EXPECT_EQ(running.Status.GGA.Sent, 1u);
  EXPECT_TRUE(running.Status.GGA.Running);
  // One "Connecting" line plus one TX line for each of the 72 frames gives 73.
  ASSERT_EQ(running.Log.size(), 73u);
  EXPECT_EQ(running.Log.front(), "Connecting / waiting for data");
  EXPECT_TRUE(running.Log[1].starts_with("TX RTCM 1057  ")) << running.Log[1];
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(uploaded, kGGA);
  }

  session_->StopCorrections();
  const CorrectionData stopped = waitInactive();
  EXPECT_FALSE(stopped.Status.Active);
  EXPECT_EQ(stopped.Status.State, "Stopped");
  EXPECT_EQ(stopped.Log.back(), "Stopped");
  EXPECT_FALSE(stopped.Status.GGA.Running);

  const std::string shown = everythingShown(stopped);
  // The session's events carry their module and level. "[Correction] Stopped" comes from the
  // session log.
  for (const char* line : {"Correction INFO Opening ntripcli correction source.\n",
                           "Correction WARN Credentials are sent unencrypted; enable TLS if the caster supports it.\n",
                           "Correction INFO Forwarding corrections to the device.\n",
                           "Correction INFO Correction stopped.\n", "[Correction] Stopped\n"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line;
  }
  EXPECT_NE(shown.find(" B / TX "), std::string::npos);
  // The password must not appear in any event, log line or state.
  EXPECT_EQ(shown.find("pw-not-for-logs"), std::string::npos);
  // A new stream may start once the last one has ended.
  EXPECT_FALSE(session_->StartCorrections(config));
  session_->StopCorrections();
  EXPECT_EQ(waitInactive().Status.State, "Stopped");
}

TEST_F(CorrectionSession, SourceClosingEndsTheStreamAndKeepsTheLastLogLines) {
  const std::string capture = ReadFile(TestData("rtcm3/swift_clk.rtcm"));  // 588 frames
  ASSERT_FALSE(capture.empty());
  ScriptedCaster caster([&](CasterConn& conn) {
    conn.ReadRequest();
    // The answer and the whole capture go out in one write. The handler then returns without
    // waiting, and the session reports "Source closed".
    conn.Send("ICY 200 OK\r\n" + capture);
  });
  CorrectionConfig config = casterConfig(caster);
  config.TLS = false;
  ASSERT_FALSE(session_->StartCorrections(config));
  const CorrectionData ended = waitInactive();
  EXPECT_EQ(ended.Status.State, "Source closed");
  EXPECT_EQ(ended.Status.BytesWritten, capture.size());
  EXPECT_EQ(ended.Status.RTCM, 588u);
  // The log keeps at most 200 lines. With 588 TX lines plus the closing line, the "Connecting"
  // line and the earliest frames have fallen out, so the log starts with a TX line.
  ASSERT_EQ(ended.Log.size(), 200u);
  EXPECT_EQ(ended.Log.back(), "Source closed");
  EXPECT_TRUE(ended.Log.front().starts_with("TX RTCM ")) << ended.Log.front();
  EXPECT_TRUE(device_->WaitFor(capture.size()) == capture);
  EXPECT_NE(everythingShown(ended).find("Correction WARN Correction source closed.\n"), std::string::npos);
}

TEST_F(CorrectionSession, AFailedSourceBecomesTheStateAndAnErrorEvent) {
  ScriptedCaster caster([&](CasterConn& conn) {
    conn.ReadRequest();
    // A 401 answer ends the stream before any data. Its status becomes the state text, and no byte
    // reaches the device.
    conn.Send("HTTP/1.1 401 Unauthorized\r\n\r\n");
  });
  ASSERT_FALSE(session_->StartCorrections(casterConfig(caster)));
  const CorrectionData ended = waitInactive();
  EXPECT_EQ(ended.Status.State, "corrsource: NTRIP HTTP status 401");
  const std::string shown = everythingShown(ended);
  EXPECT_NE(shown.find("Correction ERROR Correction forwarding failed"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("pw-not-for-logs"), std::string::npos);
  EXPECT_EQ(device_->Got(), "");
}

TEST_F(CorrectionSession, TheDeviceLinkDyingEndsTheStreamAndTheSessionWaitsForIt) {
  std::atomic<bool> clientLeft{false};
  ScriptedCaster caster([&](CasterConn& conn) {
    conn.ReadRequest();
    conn.Send("ICY 200 OK\r\n");
    clientLeft = conn.WaitClosed(20s);
  });
  ASSERT_FALSE(session_->StartCorrections(casterConfig(caster)));
  // Gives the stream time to start forwarding before the device link is cut.
  std::this_thread::sleep_for(200ms);
  pty_.Cut();
  // Waits up to 20 s for the session to notice that the pty is gone.
  for (int i = 0; i < 1000 && session_->Connected(); ++i) std::this_thread::sleep_for(20ms);
  session_->Close();  // returns only after the read task, which waits for the stream's task
  const CorrectionData ended = session_->CorrectionSnapshot();
  EXPECT_FALSE(ended.Status.Active);
  EXPECT_EQ(ended.Status.State, "Stopped");
  // Up to 5 s for the caster to see the correction client close its connection after the session's
  // Close.
  for (int i = 0; i < 250 && !clientLeft; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(clientLeft) << "the correction client did not close its connection";
  // A closed session refuses to start a stream.
  EXPECT_EQ(session_->StartCorrections(casterConfig(caster)).Text(), "Connect the device first");
}

}  // namespace
}  // namespace korvex::testing
