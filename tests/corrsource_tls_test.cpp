// The correction client over TLS against a loopback caster whose certificates the test makes
// with the openssl tool: a test CA that the client trusts (through the trust store's file
// variable, the way a system store is extended), and one it does not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/corrsource_test_sinks.h"
#include "tests/scripted_caster.h"
#include "tervik/receiver/test_link.h"
#include "tests/support/temp_dir.h"

namespace korvex::testing {
namespace {

using tervik::corrsource::Config;
using tervik::corrsource::ForwardResult;

class CorrectionTLS : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = std::make_unique<TempDir>();
    dir_ = tmp_->path().string();
    if (dir_.empty()) return;
    ok_ = makeCA("trusted") && makeCA("other") &&
          makeCert("good", "trusted", "DNS:localhost,IP:127.0.0.1") &&
          makeCert("wrongname", "trusted", "DNS:caster.example") &&
          makeCert("untrusted", "other", "DNS:localhost,IP:127.0.0.1");
    // Only the test CA (and the system's folder of CAs) are trusted from here on.
    ::setenv("SSL_CERT_FILE", path("trusted.pem").c_str(), 1);
  }
  static void TearDownTestSuite() {
    tmp_.reset();
  }
  void SetUp() override { ASSERT_TRUE(ok_) << "could not make the test certificates with openssl"; }

  static std::string path(const std::string& name) { return dir_ + "/" + name; }

  static bool run(std::vector<std::string> argv) {
    ChildProcess openssl(argv, false);
    return openssl.ok() && openssl.Wait(std::chrono::seconds(30)) == 0;
  }
  static bool makeCA(const std::string& name) {
    return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "2", "-subj", "/CN=Korvex test CA " + name, "-keyout",
                path(name + ".key"), "-out", path(name + ".pem")});
  }
  static bool makeCert(const std::string& name, const std::string& ca, const std::string& names) {
    std::ofstream(path(name + ".ext")) << "subjectAltName=" << names << "\n";
    return run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-subj", "/CN=caster", "-keyout", path(name + ".key"), "-out", path(name + ".csr")}) &&
           run({"openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path(ca + ".pem"), "-CAkey",
                path(ca + ".key"), "-CAcreateserial", "-days", "2", "-extfile", path(name + ".ext"), "-out",
                path(name + ".pem")});
  }

  // Forward over TLS to a caster presenting certificate `cert`, dialled as `host`.
  static ForwardResult forwardTo(const std::string& cert, const std::string& host, CollectingSink& sink) {
    ScriptedCaster caster(
        [](CasterConn& conn) {
          conn.ReadRequest();
          conn.Send("ICY 200 OK\r\n\xd3\x01\x02tls stream");
        },
        path(cert + ".pem"), path(cert + ".key"));
    Config config = NTRIPConfig(host + ":" + std::to_string(caster.Port()));
    config.TLS = true;
    config.Username = "user";
    config.Password = "secret";
    config.Timeout = std::chrono::seconds(5);
    return BoundedForward(config, &sink);
  }

  static inline std::unique_ptr<TempDir> tmp_;
  static inline std::string dir_;
  static inline bool ok_ = false;
};

TEST_F(CorrectionTLS, TrustedCasterStreamsByAddressAndByName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    CollectingSink sink;
    const ForwardResult r = forwardTo("good", host, sink);
    EXPECT_EQ(r.Err, tervik::ErrEOF) << r.Err.Text() << ": " << r.Err.Unwrap().Text();
    EXPECT_EQ(sink.Got(), "\xd3\x01\x02tls stream");
  }
}

TEST_F(CorrectionTLS, UntrustedOrMisnamedCertificateFailsTheHandshake) {
  struct Case {
    const char* cert;
    const char* host;
  };
  for (const Case& c : {Case{"untrusted", "127.0.0.1"}, Case{"untrusted", "localhost"},
                        Case{"wrongname", "127.0.0.1"}, Case{"wrongname", "localhost"}}) {
    SCOPED_TRACE(std::string(c.cert) + " as " + c.host);
    CollectingSink sink;
    const ForwardResult r = forwardTo(c.cert, c.host, sink);
    EXPECT_EQ(r.Err.Text(), "corrsource: TLS handshake failed");
    // Refused by the verification, not by some other failure.
    EXPECT_TRUE(r.Err.Unwrap().Text().starts_with("certificate: ")) << r.Err.Unwrap().Text();
    EXPECT_EQ(r.Err.Text().find("secret"), std::string::npos);
    EXPECT_EQ(sink.Got(), "");
  }
}

// The GGA uplink writes through TLS while the stream is read through it on another task.
TEST_F(CorrectionTLS, GGAGoesUpWhileTheStreamComesDown) {
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  std::atomic<int> uploads{0};
  ScriptedCaster caster(
      [&](CasterConn& conn) {
        conn.ReadRequest();
        conn.Send("ICY 200 OK\r\n");
        for (int i = 0; i < 200 && !conn.Stopping(); ++i) {
          conn.Send(std::string(100, 'c'));
          if (conn.ReadLine(20ms) == gga) ++uploads;
        }
        conn.WaitClosed(5s);
      },
      path("good.pem"), path("good.key"));
  auto [link, device] = tervik::receiver::testing::LinkPair();
  auto receiver = tervik::receiver::Receiver::New(std::move(link));
  ASSERT_FALSE(receiver->Start(tervik::Context::Background()));
  ReceiverSink sink(*receiver);
  Config config = NTRIPConfig("127.0.0.1:" + std::to_string(caster.Port()));
  config.TLS = true;
  config.GGA = tervik::receiver::GGAOptions{.Interval = std::chrono::milliseconds(50), .MaxAge = {}, .SendTimeout = {}};
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  ForwardResult r;
  std::jthread client([&, ctx = ctx] { r = tervik::corrsource::Forward(ctx, config, &sink); });
  for (int i = 0; i < 200 && uploads < 3; ++i) {
    device.Write(std::span(reinterpret_cast<const std::uint8_t*>(gga.data()), gga.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cancel();
  client.join();
  EXPECT_FALSE(receiver->Close());
  EXPECT_GE(uploads.load(), 3);
  EXPECT_EQ(r.Err, tervik::ErrCanceled) << r.Err.Text();
  EXPECT_GT(r.Stats.BytesWritten, 0u);
  EXPECT_EQ(r.Stats.GGA.Failures, 0u);
}

}  // namespace
}  // namespace korvex::testing
