// Message configuration against a scripted receiver behind a serial line (a socat pty pair): the
// device answers CFG_MSG polls and sets and CFG_SAVE with acknowledges and replies, late, with
// unrelated frames in between, or not at all; ConfigureMessages reports rates, refusals, applied
// settings, the save and its errors, and a receiver that falls silent ends the session.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "internal/source/session.h"
#include "tervik/protocol/als/packet.h"
#include "tervik/transport/serial.h"
#include "tests/scripted_device.h"
#include "tests/support/socat_pty.h"

namespace korvex::source {
namespace {

using namespace std::chrono_literals;
using namespace korvex::testing::scripted;
using korvex::testing::Answer;
using korvex::testing::ScriptedDevice;
using tervik::receiver::Frame;
using tervik::receiver::testing::ALSFrame;
using tervik::receiver::testing::Bytes;
using tervik::receiver::testing::NMEALine;
using tervik::receiver::testing::ToBytes;

// An NMEA GGA sentence that the scripts send as unrelated traffic before their answers; the first
// test expects the session to count GGA among its observed messages because of it.
const Bytes kNoise = ToBytes(NMEALine("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
// A frame with 77 zero bytes of payload. The first test sends it between a poll and its reply and
// expects the session to log it as a NAV-PVT of that length with no fix.
const Bytes kNavPVT = ALSFrame(0x01, 0xC2, Bytes(77, 0));

class MessageConfigOverPty : public ::testing::Test {
 protected:
  // Opens the pty's A side as a 115200 baud serial port and starts the session on it. Then it
  // attaches the scripted device to the B side; each test calls this once before it touches the
  // session or the device.
  void start(std::function<Answer(const Frame&)> script) {
    ASSERT_TRUE(pty.Ready());
    auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
    ASSERT_TRUE(port) << port.error().Text();
    session = startSession(std::move(*port));
    device.emplace(pty.B(), std::move(script));
    ASSERT_TRUE(device->ok());
  }
  // Closes the session before the scripted device is destroyed. Either one may be empty if start
  // stopped at a failed assertion.
  void TearDown() override {
    if (session) session->Close();
    device.reset();
  }

  korvex::testing::SocatPty pty;
  std::unique_ptr<Session> session;
  std::optional<ScriptedDevice> device;
};

TEST_F(MessageConfigOverPty, PollReadsRatesAndListsRefusals) {
  start([](const Frame& f) -> Answer {
    if (!isPoll(f)) return {};
    // Polls whose byte 6 is 0xF8 get a negative acknowledgement after the noise line. These
    // account for the ten names the test expects in Unsupported.
    if (f.Data[6] == 0xF8) return {{kNoise, ack(false, f)}};  // no RTCM outputs on this receiver
    // Unrelated frames first, a reply for another message, then the answer, late.
    return {{kNoise, kNavPVT, ALSFrame(0x06, 0x01, {0xF0, 0x99, 7, 0xFF}), rateReply(f, f.Data[7] + 1)}, 30ms};
  });
  // Empty settings, with polling on and saving off. Each rate read is the polled byte 7 plus one,
  // so GGA reading 1 and GST reading 9 come from polls carrying 0 and 8.
  const MessageResult r = session->ConfigureMessages({}, true, false);
  EXPECT_FALSE(r.Err) << r.Err.Text();
  EXPECT_EQ(r.Rates, (std::map<std::string, std::uint8_t>{{"GGA", 1}, {"GSA", 3}, {"GSV", 5}, {"RMC", 6}, {"GST", 9}}));
  EXPECT_EQ(r.Unsupported, (std::vector<std::string>{"1077", "1087", "1097", "1117", "1127", "1019", "1020", "1046",
                                                     "1044", "1042"}));
  EXPECT_TRUE(r.Applied.empty());
  // One command per message: five rates and ten refusals. Neither the late answers nor the reply
  // for another message caused a repeated poll.
  EXPECT_EQ(device->Commands().size(), 15u);
  EXPECT_TRUE(session->Connected());

  // The frames in between reached the session as usual.
  std::uint64_t next = 0;
  bool navPVT = false;
  for (const std::string& line : session->LogSince(0, next)) navPVT |= line.starts_with("[BXF] BXF NAV-PVT (77) fix=NoFix");
  EXPECT_TRUE(navPVT);
  EXPECT_TRUE(session->ObservedMessages().contains("GGA"));
}

TEST_F(MessageConfigOverPty, SetAppliesInOrderThenSaves) {
  start([](const Frame& f) -> Answer {
    // Sets whose byte 7 is 4 (GSV, as the second call shows) are refused at once. Every other
    // command, the save included, is acknowledged after noise and a 10 ms delay.
    if (isSet(f) && f.Data[7] == 0x04) return {{ack(false, f)}};  // GSV refused
    return {{kNoise, ack(true, f)}, 10ms};
  });
  // The settings are applied in the given order and then saved, so three commands go out. Rates
  // reports the rates just set.
  MessageResult r = session->ConfigureMessages({{"1077", 2}, {"GGA", 1}}, false, true);
  EXPECT_FALSE(r.Err) << r.Err.Text();
  EXPECT_EQ(r.Applied, (std::vector<std::string>{"1077", "GGA"}));
  EXPECT_EQ(r.Rates, (std::map<std::string, std::uint8_t>{{"1077", 2}, {"GGA", 1}}));
  EXPECT_TRUE(r.Saved);
  auto commands = device->Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], tervik::als::ConfigMessage(0xF84D, 2, 0xFF));
  EXPECT_EQ(commands[2], tervik::als::ConfigSave());

  // RMC is applied, then GSV is refused and the session stops: GGA is never sent and no save
  // follows, so two commands are added to the earlier three.
  r = session->ConfigureMessages({{"RMC", 1}, {"GSV", 2}, {"GGA", 1}}, false, true);
  EXPECT_EQ(r.Err.Text(), "Set GSV: receiver rejected command");
  EXPECT_EQ(r.Applied, (std::vector<std::string>{"RMC"}));
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(device->Commands().size(), 5u);  // nothing after the refusal
  EXPECT_TRUE(session->Connected());

  // With no settings and no poll, only the save goes out, making it the sixth command in all.
  r = session->ConfigureMessages({}, false, true);  // only the save
  EXPECT_FALSE(r.Err);
  EXPECT_TRUE(r.Saved);
  EXPECT_EQ(device->Commands().back(), tervik::als::ConfigSave());
  EXPECT_EQ(device->Commands().size(), 6u);
}

// A repeated name and a name the session does not accept are both rejected before any command goes
// out. The 100 ms pause gives a stray command time to arrive before the list is checked.
TEST_F(MessageConfigOverPty, BadSettingsSendNothing) {
  start([](const Frame& f) -> Answer { return {{ack(true, f)}}; });
  EXPECT_EQ(session->ConfigureMessages({{"GGA", 1}, {"GGA", 2}}, false, false).Err.Text(),
            "invalid or duplicate message GGA");
  EXPECT_EQ(session->ConfigureMessages({{"VTG", 1}}, false, true).Err.Text(), "invalid or duplicate message VTG");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(device->Commands().empty());
}

TEST_F(MessageConfigOverPty, RefusedSaveIsReported) {
  start([](const Frame& f) -> Answer { return {{ack(!isSave(f), f)}}; });
  const MessageResult r = session->ConfigureMessages({{"GST", 1}}, false, true);
  EXPECT_EQ(r.Err.Text(), "Save to flash: receiver rejected command");
  EXPECT_EQ(r.Applied, (std::vector<std::string>{"GST"}));
  EXPECT_FALSE(r.Saved);
}

// Each poll is answered only after 150 ms, so the first call is still running when the second one
// is made.
TEST_F(MessageConfigOverPty, OneTransactionAtATime) {
  start([](const Frame& f) -> Answer { return {{rateReply(f, 1)}, 150ms}; });
  std::jthread first([&] { (void)session->ConfigureMessages({}, true, false); });
  // Waits up to one second (200 steps of 5 ms) until the first poll reaches the device, so the
  // second call cannot come first.
  for (int i = 0; i < 200 && device->Commands().empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(session->ConfigureMessages({}, true, false).Err.Text(), "message configuration already running");
}

TEST_F(MessageConfigOverPty, SilenceEndsTheSession) {
  start([](const Frame&) -> Answer { return {}; });
  const auto started = std::chrono::steady_clock::now();
  const MessageResult r = session->ConfigureMessages({}, true, false);
  EXPECT_EQ(r.Err.Text(), "Poll GGA: context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // The read task records the reason when it ends.
  for (int i = 0; i < 200 && session->Snapshot().stats.Connected; ++i) std::this_thread::sleep_for(10ms);
  // The loop above waits up to two seconds for the read task to end. Afterwards the session keeps
  // the deadline as its error and refuses any new configuration.
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->Snapshot().stats.Error, "context deadline exceeded");
  EXPECT_EQ(session->ConfigureMessages({}, true, false).Err.Text(), "connect the device first");
}

}  // namespace
}  // namespace korvex::source
