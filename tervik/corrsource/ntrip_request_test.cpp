#include "tervik/corrsource/ntrip_request.h"

#include <gtest/gtest.h>

#include "tervik/corrsource/source_uri.h"

namespace tervik::corrsource {
namespace {

TEST(NTRIPRequest, HeaderLinesInOrder) {
  Result<SourceURI> uri = ParseSourceURI("ntripcli://caster/MP");
  ASSERT_TRUE(uri);
  EXPECT_EQ(NTRIPRequest(*uri, "user", "pass"),
            "GET /MP HTTP/1.1\r\n"
            "Host: caster\r\n"
            "User-Agent: NTRIP tervik/0.1\r\n"
            "Accept: gnss/data\r\n"
            "Authorization: Basic dXNlcjpwYXNz\r\n"
            "Connection: close\r\n"
            "Ntrip-Version: Ntrip/2.0\r\n"
            "\r\n");
}

TEST(NTRIPRequest, NoAuthorizationWithoutCredentials) {
  Result<SourceURI> uri = ParseSourceURI("ntripcli://[::1]:2102/M%20P");
  ASSERT_TRUE(uri);
  const std::string request = NTRIPRequest(*uri, "", "");
  EXPECT_TRUE(request.starts_with("GET /M%20P HTTP/1.1\r\nHost: [::1]:2102\r\n")) << request;
  EXPECT_EQ(request.find("Authorization"), std::string::npos);
  // A password alone still authenticates (user name empty).
  EXPECT_NE(NTRIPRequest(*uri, "", "pw").find("Authorization: Basic OnB3\r\n"), std::string::npos);
}

TEST(Base64, Padding) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
}

}  // namespace
}  // namespace tervik::corrsource
