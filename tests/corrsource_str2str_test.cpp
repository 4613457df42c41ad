// The correction client against a real NTRIP caster: str2str serving a real RTCM capture that the
// test feeds into its input port.
#include <gtest/gtest.h>

#include <thread>

#include "tervik/receiver/stream.h"
#include "tervik/transport/tcp.h"
#include "tests/support/child_process.h"
#include "tests/corrsource_test_sinks.h"
#include "tests/support/loopback_port.h"
#include "tests/support/test_data.h"

namespace korvex::testing {
namespace {

using namespace std::chrono_literals;
using tervik::corrsource::Config;
using tervik::corrsource::ForwardResult;

// str2str relaying its input port to an NTRIP caster port with mountpoint KORVEX, user:pass.
class CorrectionStr2str : public ::testing::Test {
 protected:
  void SetUp() override {
    inputPort_ = FreeLoopbackPort();
    casterPort_ = FreeLoopbackPort();
    ASSERT_NE(inputPort_, 0);
    ASSERT_NE(casterPort_, 0);
    caster_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"str2str", "-in", "tcpsvr://:" + std::to_string(inputPort_), "-out",
                                 "ntripc://user:pass@:" + std::to_string(casterPort_) + "/KORVEX"},
        true);
    ASSERT_TRUE(caster_->ok());
    // The caster answers clients only while its input is connected.
    for (int i = 0; i < 100 && !feed_; ++i) {
      auto dialed = tervik::transport::DialTCP(tervik::Context::Background(),
                                               "127.0.0.1:" + std::to_string(inputPort_));
      if (dialed) {
        feed_ = std::move(*dialed);
      } else {
        std::this_thread::sleep_for(50ms);
      }
    }
    ASSERT_TRUE(feed_) << "str2str did not open its input port";
    std::this_thread::sleep_for(200ms);
  }
  void TearDown() override {
    if (feed_) {
      EXPECT_FALSE(feed_->Close());
    }
    caster_.reset();  // kills str2str
  }

  Config config(const std::string& user, const std::string& password) {
    Config c = NTRIPConfig("127.0.0.1:" + std::to_string(casterPort_), "KORVEX");
    c.Username = user;
    c.Password = password;
    c.Timeout = 5s;
    return c;
  }

  bool feed(const std::string& bytes) {
    return !tervik::receiver::WriteAll(
        *feed_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  int inputPort_ = 0;
  int casterPort_ = 0;
  std::unique_ptr<ChildProcess> caster_;
  std::unique_ptr<tervik::transport::TCPConn> feed_;
};

TEST_F(CorrectionStr2str, WrongOrMissingCredentialsAreRefused) {
  for (const auto& [user, password] : {std::pair{"user", "wrong"}, std::pair{"", ""}}) {
    SCOPED_TRACE(user);
    CollectingSink sink;
    const ForwardResult r = BoundedForward(config(user, password), &sink);
    EXPECT_EQ(r.Err.Text(), "corrsource: NTRIP HTTP status 401");
    EXPECT_EQ(sink.Got(), "");
  }
}

TEST_F(CorrectionStr2str, TheCaptureReachesTheSinkByteForByte) {
  const std::string capture = ReadFile(TestData("rtcm3/pygnssutils_ntrip_encode_none.bin"));
  ASSERT_FALSE(capture.empty());
  ASSERT_NE(capture[0], '\0');
  auto [ctx, cancel] = tervik::WithTimeout(tervik::Context::Background(), 30s);
  CollectingSink sink;
  ForwardResult r;
  std::jthread client([&, ctx = ctx] { r = tervik::corrsource::Forward(ctx, config("user", "pass"), &sink); });

  // str2str drops input while no client is attached, and nothing tells when the client is: feed
  // single zero bytes until the first one comes through, then the capture (which does not start
  // with a zero byte, so the lead-in is told apart exactly).
  std::size_t leadIn = 0;
  for (int i = 0; i < 250 && sink.Got().empty(); ++i) {
    ASSERT_TRUE(feed(std::string(1, '\0')));
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(sink.Got().empty()) << "str2str never forwarded to the client";
  ASSERT_TRUE(feed(capture));
  for (int i = 0; i < 500; ++i) {
    const std::string got = sink.Got();
    leadIn = got.find_first_not_of('\0');
    if (leadIn != std::string::npos && got.size() - leadIn >= capture.size()) break;
    std::this_thread::sleep_for(20ms);
  }
  cancel();
  client.join();

  const std::string got = sink.Got();
  ASSERT_NE(leadIn, std::string::npos);
  EXPECT_TRUE(got.substr(leadIn) == capture) << got.size() - leadIn << " of " << capture.size() << " bytes";
  EXPECT_EQ(r.Err, tervik::ErrCanceled) << r.Err.Text();
  EXPECT_EQ(r.Stats.BytesWritten, got.size());
}

}  // namespace
}  // namespace korvex::testing
