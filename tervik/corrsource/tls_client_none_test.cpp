#include "tervik/corrsource/tls_client.h"

#include <gtest/gtest.h>

#include "tervik/corrsource/forward.h"

namespace tervik::corrsource {
namespace {

class nullSink : public RawSink {
 public:
  Error Write(const Context&, std::span<const std::uint8_t>) override { return {}; }
};

// Port 1 on loopback refuses every dial, so any other error than the TLS one would say that the
// client dialled before refusing.
TEST(TLSUnavailable, ATLSSourceFailsBeforeDialling) {
  nullSink sink;
  Config config{.URI = "ntripcli://127.0.0.1:1/MP", .Username = {}, .Password = {}, .TLS = true,
                .Timeout = std::chrono::seconds(2), .WriteTimeout = {}, .GGA = {}};
  ForwardResult r = Forward(Context::Background(), config, &sink);
  EXPECT_EQ(r.Err.Text(), "TLS is not available in this build");
  EXPECT_EQ(r.Stats.BytesRead, 0u);
  EXPECT_EQ(TLSAvailable().Text(), "TLS is not available in this build");
  auto tls = TLSClient(nullptr, "caster.example", transport::SteadyTime{});
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error(), TLSAvailable());
}

}  // namespace
}  // namespace tervik::corrsource
