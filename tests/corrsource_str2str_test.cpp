// The correction client against a real NTRIP caster: str2str serving a real RTCM capture that the
// test feeds into its input port.
#include <gtest/gtest.h>

#include <thread>

#include "tests/corrsource_test_sinks.h"
#include "tests/str2str_caster.h"
#include "tests/support/test_data.h"

namespace korvex::testing {
namespace {

using namespace std::chrono_literals;
using tervik::corrsource::Config;
using tervik::corrsource::ForwardResult;

class CorrectionStr2str : public Str2strCaster {
 protected:
  Config config(const std::string& user, const std::string& password) {
    Config c = NTRIPConfig("127.0.0.1:" + std::to_string(casterPort_), "KORVEX");
    c.Username = user;
    c.Password = password;
    c.Timeout = 5s;
    return c;
  }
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
