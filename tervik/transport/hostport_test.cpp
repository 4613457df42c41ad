/*
 * Checks JoinHostPort's bracketing, and SplitHostPort's results and exact error texts, against a
 * table of well-formed and malformed addresses.
 */
#include "tervik/transport/hostport.h"

#include <gtest/gtest.h>

namespace tervik::transport {
namespace {

TEST(HostPort, JoinBracketsIPv6) {
  EXPECT_EQ(JoinHostPort("127.0.0.1", "2000"), "127.0.0.1:2000");
  EXPECT_EQ(JoinHostPort("fe80::1%eth0", "2000"), "[fe80::1%eth0]:2000");
  EXPECT_EQ(JoinHostPort("", "80"), ":80");
}

TEST(HostPort, SplitFollowsGoRules) {
  struct Case {
    std::string in, host, port, err;
  };
  // Each row gives an input and either the expected host and port or, when err is set, the full
  // error text; an empty host or an empty port is accepted.
  const Case cases[] = {
      {"host:2000", "host", "2000", ""},
      {"[::1]:2000", "::1", "2000", ""},
      {"[fe80::1%eth0]:2000", "fe80::1%eth0", "2000", ""},
      {":2000", "", "2000", ""},
      {"host:", "host", "", ""},
      {"host", "", "", "address host: missing port in address"},
      {"::1:2000", "", "", "address ::1:2000: too many colons in address"},
      {"[::1]", "", "", "address [::1]: missing port in address"},
      {"[::1]x:2000", "", "", "address [::1]x:2000: missing port in address"},
      {"[::1]:2:3", "", "", "address [::1]:2:3: too many colons in address"},
      {"[::1:2000", "", "", "address [::1:2000: missing ']' in address"},
      {"a[b:2000", "", "", "address a[b:2000: unexpected '[' in address"},
      {"a]b:2000", "", "", "address a]b:2000: unexpected ']' in address"},
  };
  for (const Case& c : cases) {
    auto got = SplitHostPort(c.in);
    if (c.err.empty()) {
      // The input and the error text are printed on failure, so a failing row names itself.
      ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
      EXPECT_EQ(got->first, c.host) << c.in;
      EXPECT_EQ(got->second, c.port) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().Text(), c.err);
    }
  }
}

}  // namespace
}  // namespace tervik::transport
