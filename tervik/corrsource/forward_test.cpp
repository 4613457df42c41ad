#include "tervik/corrsource/forward.h"

#include <gtest/gtest.h>

namespace tervik::corrsource {
namespace {

class nullSink : public RawSink {
 public:
  Error Write(const Context&, std::span<const std::uint8_t>) override { return {}; }
};

TEST(Forward, RefusesBadInputBeforeDialling) {
  // Port 1 on loopback: a dial would fail with "source connection failed" instead.
  Config config{.URI = "ntripcli://127.0.0.1:1/MP", .Username = {}, .Password = {}, .TLS = false,
                .Timeout = {}, .WriteTimeout = {}, .GGA = {}};
  nullSink sink;
  EXPECT_EQ(Forward(Context::Background(), config, nullptr).Err.Text(), "corrsource: nil sink");

  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_EQ(Forward(ended, config, &sink).Err, ErrCanceled);

  Config gga = config;
  gga.GGA = receiver::GGAOptions{.Interval = Duration(-1), .MaxAge = {}, .SendTimeout = {}};
  EXPECT_EQ(Forward(Context::Background(), gga, &sink).Err.Text(), "GGA durations must not be negative");
  gga.GGA = receiver::GGAOptions{};
  EXPECT_EQ(Forward(Context::Background(), gga, &sink).Err.Text(),
            "corrsource: sink does not provide receiver GGA");

  Config tcp = config;
  tcp.URI = "tcpcli://127.0.0.1";
  EXPECT_EQ(Forward(Context::Background(), tcp, &sink).Err.Text(), "corrsource: TCP port required");
}

TEST(Forward, ConnectionFailureKeepsItsCause) {
  Config config{.URI = "tcpcli://127.0.0.1:1", .Username = {}, .Password = {}, .TLS = false,
                .Timeout = std::chrono::seconds(2), .WriteTimeout = {}, .GGA = {}};
  nullSink sink;
  ForwardResult r = Forward(Context::Background(), config, &sink);
  EXPECT_EQ(r.Err.Text(), "corrsource: source connection failed");
  // The system's own wording of the refusal follows.
  EXPECT_TRUE(r.Err.Unwrap().Text().starts_with("dial tcp 127.0.0.1:1: connect: "))
      << r.Err.Unwrap().Text();
  EXPECT_EQ(r.Stats.BytesRead, 0u);
}

}  // namespace
}  // namespace tervik::corrsource
