// The dialogs' forms on real peers, without windows: the messages form against a scripted
// receiver on a socat pty (poll, set and save in order, a refusal, the link or the dialog going
// away mid-transaction), the correction form forwarding str2str's caster stream to a pty device
// (counters against what arrives, a refused password).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "internal/source/session.h"
#include "internal/ui/dialogs/correction_form.h"
#include "internal/ui/dialogs/messages_form.h"
#include "tervik/protocol/als/packet.h"
#include "tervik/receiver/decoder.h"
#include "tervik/transport/serial.h"
#include "tervik/transport/tcp.h"
#include "tests/scripted_device.h"
#include "tests/str2str_caster.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/socat_pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::testing {
namespace {

using namespace std::chrono_literals;
using namespace scripted;

// A live session on one end of a pty pair and the scripted device on the other.
struct PtyReceiver {
  explicit PtyReceiver(std::function<Answer(const Frame&)> script) {
    if (!pty.Ready()) return;
    auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
    if (!port) return;
    session = source::startSession(std::move(*port));
    device.emplace(pty.B(), std::move(script));
  }
  ~PtyReceiver() {
    if (session) session->Close();
    device.reset();
  }
  bool ok() const { return session && device && device->ok(); }

  SocatPty pty;
  std::shared_ptr<source::Session> session;
  std::optional<ScriptedDevice> device;
};

std::size_t indexOf(const ui::MessagesForm& form, const std::string& name) {
  const auto& defs = form.definitions();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].Name == name) return i;
  }
  ADD_FAILURE() << name;
  return 0;
}

TEST(MessagesFormOnPty, PollSetAndSaveInOrderAndARefusalKeepsTheEarlierSettings) {
  std::atomic<bool> refuseGSV = false;
  PtyReceiver rx([&](const Frame& f) -> Answer {
    if (isPoll(f)) {
      if (f.Data[6] == 0xF8) return {{ack(false, f)}};   // no RTCM outputs on this receiver
      return {{rateReply(f, f.Data[7] == 0x08 ? 0 : 1)}};  // GST off, the others every epoch
    }
    if (isSet(f) && f.Data[7] == 0x04 && refuseGSV) return {{ack(false, f)}};
    return {{ack(true, f)}};
  });
  ASSERT_TRUE(rx.ok());
  ui::MessagesForm form(rx.session);
  const std::size_t gga = indexOf(form, "GGA"), gsv = indexOf(form, "GSV"), gst = indexOf(form, "GST");
  EXPECT_FALSE(form.refresh().setEnabled);  // nothing changed yet

  ASSERT_TRUE(form.start(true, true));
  ui::MessagesView v = form.refresh();
  EXPECT_EQ(v.status, "Reading message settings...");
  EXPECT_FALSE(v.pollEnabled);
  EXPECT_FALSE(v.closeEnabled);
  EXPECT_FALSE(form.start(true, false));  // one at a time
  form.wait();
  v = form.refresh();
  EXPECT_EQ(v.status, "Read 5 message settings. Unsupported: 1077, 1087, 1097, 1117, 1127, 1019, 1020, "
                      "1046, 1044, 1042");
  EXPECT_TRUE(v.checked[gga]);
  EXPECT_FALSE(v.checked[gst]);
  EXPECT_TRUE(v.boxEnabled[gga]);
  EXPECT_FALSE(v.boxEnabled[indexOf(form, "1077")]);

  // GSV off, GST on (no rate read for it: its default period), then the save.
  form.toggle(gsv, false);
  form.toggle(gst, true);
  const std::size_t before = rx.device->Commands().size();
  ASSERT_TRUE(form.start(false, true));
  form.wait();
  v = form.refresh();
  EXPECT_EQ(v.status, "Applied 2 message changes. Saved to flash.");
  const auto& defs = form.definitions();
  const std::vector<Bytes> sent = rx.device->Commands();
  ASSERT_EQ(sent.size(), before + 3);
  EXPECT_EQ(sent[before], tervik::als::ConfigMessage(defs[gsv].ID, 0, 0xFF));
  EXPECT_EQ(sent[before + 1], tervik::als::ConfigMessage(defs[gst].ID, defs[gst].Period, 0xFF));
  EXPECT_EQ(sent[before + 2], tervik::als::ConfigSave());
  EXPECT_FALSE(v.checked[gsv]);
  EXPECT_TRUE(v.checked[gst]);
  EXPECT_FALSE(v.setEnabled);

  // The receiver refuses GSV: GGA before it is applied, GSV stays changed and nothing is saved.
  refuseGSV = true;
  form.toggle(gga, false);
  form.toggle(gsv, true);
  ASSERT_TRUE(form.start(false, true));
  form.wait();
  v = form.refresh();
  EXPECT_EQ(v.status, "1 applied. Set GSV: receiver rejected command");
  EXPECT_FALSE(v.checked[gga]);
  EXPECT_TRUE(v.checked[gsv]);
  EXPECT_TRUE(v.setEnabled);
  EXPECT_NE(rx.device->Commands().back(), tervik::als::ConfigSave());
}

TEST(MessagesFormOnPty, TheLinkOrTheDialogGoingAwayMidTransactionNeitherHangsNorCrashes) {
  // A receiver that never answers: each transaction ends on its 2 s request deadline.
  {
    PtyReceiver rx([](const Frame&) -> Answer { return {}; });
    ASSERT_TRUE(rx.ok());
    ui::MessagesForm form(rx.session);
    ASSERT_TRUE(form.start(true, false));
    // The window loses the link: it closes the session and drops its reference.
    std::this_thread::sleep_for(100ms);
    rx.session->Close();
    rx.session.reset();
    const auto started = std::chrono::steady_clock::now();
    form.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    const ui::MessagesView v = form.refresh();
    EXPECT_EQ(v.status, "Connect a device to configure message output.");
    EXPECT_FALSE(v.pollEnabled);
    EXPECT_TRUE(v.closeEnabled);
  }
  {
    PtyReceiver rx([](const Frame&) -> Answer { return {}; });
    ASSERT_TRUE(rx.ok());
    const auto started = std::chrono::steady_clock::now();
    {
      ui::MessagesForm form(rx.session);
      form.toggle(0, true);
      ASSERT_TRUE(form.start(false, true));
      rx.session.reset();  // the window let go first; the dialog goes while the set runs
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  }
}

// The correction form on a live pty session, forwarding from str2str's caster.
class CorrectionFormOnStr2str : public Str2strCaster {
 protected:
  void SetUp() override {
    Str2strCaster::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(rx_.ok());
    rx_.session->SetApplicationLog(&log_);
  }
  ui::CorrectionForm form() {
    return ui::CorrectionForm({[this] { return rx_.session; }, [this] { return config_; },
                               [this](const config::AppConfig& next) {
                                 config_ = next;
                                 return tervik::Error{};
                               },
                               &log_});
  }
  ui::CorrectionFields fields(const std::string& password) {
    ui::CorrectionFields f;
    f.host = "127.0.0.1";
    f.port = std::to_string(casterPort_);
    f.mountpoint = "KORVEX";
    f.user = "user";
    f.password = password;
    return f;
  }
  // Refreshes until `done` holds for the view, at most 20 s.
  ui::CorrectionView until(ui::CorrectionForm& form, const ui::CorrectionFields& f,
                           const std::function<bool(const ui::CorrectionView&)>& done) {
    ui::CorrectionView v = form.refresh(f);
    for (int i = 0; i < 1000 && !done(v); ++i) {
      std::this_thread::sleep_for(20ms);
      v = form.refresh(f);
    }
    return v;
  }

  applog::Log log_;
  config::AppConfig config_ = config::defaultAppConfig();
  PtyReceiver rx_{[](const Frame&) -> Answer { return {}; }};
};

TEST_F(CorrectionFormOnStr2str, CountersMatchWhatArrivesAndAWrongPasswordShowsTheRefusal) {
  ui::CorrectionForm form = this->form();
  const ui::CorrectionFields wrong = fields("wrong");
  EXPECT_FALSE(form.connectOrDisconnect(wrong));
  ui::CorrectionView v = until(form, wrong, [](const auto& v) { return v.state.find("401") != std::string::npos; });
  EXPECT_EQ(v.state, "corrsource: NTRIP HTTP status 401");

  const ui::CorrectionFields right = fields("pass");
  EXPECT_FALSE(form.connectOrDisconnect(right));
  EXPECT_EQ(config_.Correction.Mountpoint, "KORVEX");  // saved before the start
  v = form.refresh(right);
  EXPECT_EQ(v.connectText, "Disconnect");
  EXPECT_FALSE(v.sourceEnabled);
  EXPECT_FALSE(v.ntripEnabled);

  // str2str drops its input until the client is attached: single zero bytes until one arrives.
  for (int i = 0; i < 250 && rx_.device->Received().empty(); ++i) {
    ASSERT_TRUE(feed(std::string(1, '\0')));
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(rx_.device->Received().empty()) << "str2str never forwarded to the client";
  std::this_thread::sleep_for(300ms);  // the lead-in bytes still on their way
  const std::string capture = ReadFile(TestData("rtcm3/swift_week-rollover-STR24.rtcm3"));
  ASSERT_FALSE(capture.empty());
  // In pieces, each once the one before has arrived: str2str drops what its buffers cannot hold.
  const std::size_t leadIn = rx_.device->Received().size();
  constexpr std::size_t kPiece = 16384;
  for (std::size_t at = 0; at < capture.size(); at += kPiece) {
    ASSERT_TRUE(feed(capture.substr(at, kPiece)));
    const std::size_t want = leadIn + std::min(capture.size(), at + kPiece);
    for (int i = 0; i < 500 && rx_.device->Received().size() < want; ++i) std::this_thread::sleep_for(2ms);
  }
  // What arrived at the far end, bytes and RTCM frames.
  const Bytes got = rx_.device->Received();
  ASSERT_EQ(got.size(), leadIn + capture.size());
  EXPECT_TRUE(std::equal(capture.begin(), capture.end(), got.begin() + static_cast<std::ptrdiff_t>(leadIn),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  std::uint64_t frames = 0;
  tervik::receiver::Decoder decoder;
  decoder.Feed(got, [&](Frame&& f) { frames += f.Protocol == tervik::receiver::Protocol::RTCM; });
  EXPECT_GT(frames, 1000u);
  const std::string want = fmt::format("Source RX {} B   Device TX {} B   RTCM {}", got.size(), got.size(), frames);
  v = until(form, right, [&](const auto& v) { return v.counters == want; });
  EXPECT_EQ(v.counters, want);
  EXPECT_EQ(v.state, "Forwarding");

  EXPECT_FALSE(form.connectOrDisconnect(right));
  v = until(form, right, [](const auto& v) { return v.state == "Stopped"; });
  EXPECT_EQ(v.state, "Stopped");
  EXPECT_EQ(v.connectText, "Connect");
  EXPECT_TRUE(v.sourceEnabled);

  // The password reached the caster only: not the correction log nor the event log.
  std::string logged;
  for (const std::string& line : rx_.session->CorrectionSnapshot().Log) logged += line + "\n";
  for (const applog::Event& e : log_.Drain()) logged += e.Message + "\n";
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(logged.find("pass"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("dXNlcjpwYXNz"), std::string::npos);  // base64 of user:pass
}

// TLS to a caster whose certificate comes from a CA the test makes and the system does not trust:
// the start is refused with the TLS error, and the form has no way around the verification.
TEST(CorrectionFormTLS, AnUntrustedCasterIsRefused) {
  TempDir dir;
  const std::string key = dir.path().string() + "/caster.key", cert = dir.path().string() + "/caster.pem";
  ChildProcess req({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=Korvex test caster CA", "-addext",
                    "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
                   false);
  ASSERT_EQ(req.Wait(30s), 0);
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  ChildProcess server({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                       cert, "-key", key},
                      false);
  ASSERT_TRUE(server.ok());
  bool listening = false;
  for (int i = 0; i < 200 && !listening; ++i) {
    auto probe = tervik::transport::DialTCP(tervik::Context::Background(), "127.0.0.1:" + std::to_string(port));
    listening = probe.has_value();
    if (listening) {
      (void)(*probe)->Close();
    } else {
      std::this_thread::sleep_for(25ms);
    }
  }
  ASSERT_TRUE(listening) << "openssl s_server did not listen";

  PtyReceiver rx([](const Frame&) -> Answer { return {}; });
  ASSERT_TRUE(rx.ok());
  config::AppConfig config = config::defaultAppConfig();
  ui::CorrectionForm form({[&] { return rx.session; }, [&] { return config; },
                           [&](const config::AppConfig& next) {
                             config = next;
                             return tervik::Error{};
                           },
                           nullptr});
  ui::CorrectionFields f;
  f.host = "127.0.0.1";
  f.port = std::to_string(port);
  f.mountpoint = "KORVEX";
  f.tls = true;
  EXPECT_FALSE(form.connectOrDisconnect(f));
  ui::CorrectionView v = form.refresh(f);
  for (int i = 0; i < 500 && v.state.find("TLS") == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    v = form.refresh(f);
  }
  EXPECT_EQ(v.state, "corrsource: TLS handshake failed");
  EXPECT_EQ(v.connectText, "Connect");
  EXPECT_EQ(v.counters, "Source RX 0 B   Device TX 0 B   RTCM 0");
}

}  // namespace
}  // namespace korvex::testing
