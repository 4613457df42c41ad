#include "internal/source/correction_config.h"

#include <gtest/gtest.h>

namespace korvex::source {
namespace {

CorrectionConfig ntrip(std::string host, std::string mount) {
  CorrectionConfig c = DefaultCorrection();
  c.Host = std::move(host);
  c.Mountpoint = std::move(mount);
  return c;
}

TEST(CorrectionConfig, ValidateGivesTheFirstProblem) {
  struct Case {
    const char* name;
    CorrectionConfig config;
    const char* want;  // "" for valid
  };
  auto with = [](CorrectionConfig c, auto change) {
    change(c);
    return c;
  };
  const CorrectionConfig ok = ntrip("caster", "MP");
  const Case cases[] = {
      {"ok", ok, ""},
      {"mountpoint in spaces", ntrip("caster", "  MP  "), ""},
      {"kind", with(ok, [](auto& c) { c.Kind = "http"; }), "Select TCP or NTRIP"},
      {"port 0", with(ok, [](auto& c) { c.Port = 0; }), "Port must be 1..65535"},
      {"port 65536", with(ok, [](auto& c) { c.Port = 65536; }), "Port must be 1..65535"},
      {"blank host", ntrip("  ", "MP"), "Enter a server hostname or IP address"},
      {"slash in host", ntrip("caster/x", "MP"), "Enter a server hostname or IP address"},
      {"at in host", ntrip("user@caster", "MP"), "Enter a server hostname or IP address"},
      {"tab in host", ntrip("cas\tter", "MP"), "Enter a server hostname or IP address"},
      {"mountpoint slash", ntrip("caster", "/"), "Enter a mountpoint"},
      {"mountpoint line break", ntrip("caster", "MP\r\n"), "Enter a mountpoint"},
      {"colon in user", with(ok, [](auto& c) { c.Username = "a:b"; }), "Invalid user or password format"},
      {"line break in password", with(ok, [](auto& c) { c.Password = "a\nb"; }), "Invalid user or password format"},
      {"tcp ignores NTRIP fields",
       with(ok, [](auto& c) {
         c.Kind = "tcpcli";
         c.Mountpoint = "";
         c.Username = "a:b";
         c.TLS = true;
       }),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.config.Validate() ? c.config.Validate().Text() : "", c.want);
  }
}

TEST(CorrectionConfig, SdkBuildsTheClientAddress) {
  CorrectionConfig c = ntrip("[2001:db8::1]", "/MP");
  c.Username = "u";
  c.Password = "p";
  c.TLS = true;
  c.SendGGA = true;
  tervik::corrsource::Config sdk = c.sdk();
  EXPECT_EQ(sdk.URI, "ntripcli://[2001:db8::1]:2101/MP");
  EXPECT_EQ(sdk.Username, "u");
  EXPECT_EQ(sdk.Password, "p");
  EXPECT_TRUE(sdk.TLS);
  EXPECT_EQ(sdk.Timeout, std::chrono::seconds(30));
  EXPECT_EQ(sdk.WriteTimeout, std::chrono::seconds(5));
  ASSERT_TRUE(sdk.GGA);
  EXPECT_EQ(sdk.GGA->Interval, tervik::Duration::zero());

  EXPECT_EQ(ntrip("2001:db8::2", "a b").sdk().URI, "ntripcli://[2001:db8::2]:2101/a%20b");
  EXPECT_EQ(ntrip("caster", "//MP").sdk().URI, "ntripcli://caster:2101//MP");

  c.Kind = "tcpcli";
  c.Port = 5000;
  sdk = c.sdk();
  EXPECT_EQ(sdk.URI, "tcpcli://[2001:db8::1]:5000");
  EXPECT_EQ(sdk.Username, "");
  EXPECT_EQ(sdk.Password, "");
  EXPECT_FALSE(sdk.TLS);
}

}  // namespace
}  // namespace korvex::source
