#include "tervik/corrsource/source_plan.h"

#include <gtest/gtest.h>

namespace tervik::corrsource {
namespace {

struct PlanCase {
  const char* name;
  Config config;
  const char* want;  // the error, or the dial address when it succeeds
};

Config uri(const char* u) { return Config{.URI = u, .Username = {}, .Password = {}, .TLS = false,
                                          .Timeout = {}, .WriteTimeout = {}, .GGA = {}}; }
Config with(Config c, auto&& change) {
  change(c);
  return c;
}

TEST(PlanSource, ChecksInOrderAndWorksOutTheAddress) {
  const char* badURI = "corrsource: expected tcpcli/ntripcli URI without credentials, query or fragment";
  const PlanCase cases[] = {
      {"no mountpoint", uri("ntripcli://caster:2101"), "corrsource: NTRIP mountpoint required"},
      {"slash only", uri("ntripcli://caster:2101/"), "corrsource: NTRIP mountpoint required"},
      {"default port", uri("ntripcli://caster/MP"), "caster:2101"},
      {"ipv6", uri("ntripcli://[2001:db8::1]:2102/MP"), "[2001:db8::1]:2102"},
      {"tcp", uri("tcpcli://10.0.0.5:5000"), "10.0.0.5:5000"},
      {"tcp no port", uri("tcpcli://host"), "corrsource: TCP port required"},
      {"tcp user", with(uri("tcpcli://host:5000"), [](Config& c) { c.Username = "u"; }),
       "corrsource: tcpcli accepts only host and port"},
      {"tcp tls", with(uri("tcpcli://host:5000"), [](Config& c) { c.TLS = true; }),
       "corrsource: tcpcli accepts only host and port"},
      {"tcp path", uri("tcpcli://host:5000/MP"), "corrsource: tcpcli accepts only host and port"},
      {"user info", uri("ntripcli://u:p@caster/MP"), badURI},
      {"query", uri("ntripcli://caster/MP?x=1"), badURI},
      {"fragment", uri("ntripcli://caster/MP#x"), badURI},
      {"scheme", uri("http://caster/MP"), badURI},
      {"no host", uri("ntripcli:///MP"), badURI},
      {"port not numeric", uri("ntripcli://caster:abc/MP"), badURI},
      {"bad escape", uri("ntripcli://caster/M%zz"), badURI},
      {"space", uri("ntripcli://cas ter/MP"), badURI},
      {"negative timeout", with(uri("ntripcli://caster/MP"), [](Config& c) { c.Timeout = Duration(-1); }),
       "corrsource: negative timeout"},
      {"negative write timeout",
       with(uri("ntripcli://caster/MP"), [](Config& c) { c.WriteTimeout = Duration(-1); }),
       "corrsource: negative timeout"},
      {"colon in user", with(uri("ntripcli://caster/MP"), [](Config& c) { c.Username = "a:b"; }),
       "corrsource: invalid Basic authentication fields"},
      {"line break in password",
       with(uri("ntripcli://caster/MP"), [](Config& c) { c.Password = "p\r\nX-Evil: 1"; }),
       "corrsource: invalid Basic authentication fields"},
      // The address is checked before the credentials, the credentials before the scheme's rules.
      {"order", with(uri("tcpcli://host"), [](Config& c) { c.Username = "a:b"; }),
       "corrsource: invalid Basic authentication fields"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SourcePlan> plan = PlanSource(c.config);
    EXPECT_EQ(plan ? plan->Address : plan.error().Text(), c.want);
  }
}

TEST(PlanSource, AppliesDefaultsAndKeepsThePathEscaped) {
  Result<SourcePlan> plan = PlanSource(uri("NTRIPCLI://caster:2101/M%20P/x"));
  ASSERT_TRUE(plan) << plan.error().Text();
  EXPECT_TRUE(plan->NTRIP);
  EXPECT_EQ(plan->URI.Path, "/M P/x");
  EXPECT_EQ(plan->URI.EscapedPath, "/M%20P/x");
  EXPECT_EQ(plan->URI.Authority, "caster:2101");
  EXPECT_EQ(plan->Timeout, std::chrono::seconds(30));
  EXPECT_EQ(plan->WriteTimeout, std::chrono::seconds(5));
}

TEST(EscapePath, EscapesWhatAPathMustNotCarry) {
  EXPECT_EQ(EscapePath("/MP-1_a.b~$&+,:;=@"), "/MP-1_a.b~$&+,:;=@");
  EXPECT_EQ(EscapePath("/a b?#%\xff"), "/a%20b%3F%23%25%FF");
}

}  // namespace
}  // namespace tervik::corrsource
