/*
 * Tests ParseInputURI's accepted endpoints and each of its rejection messages, that Apply copies
 * only its kind's fields, and how ParseURL splits and rejects addresses. The cases sit in tables
 * checked in loops, and every assertion names the input that failed.
 */
#include "internal/source/input_uri.h"

#include <gtest/gtest.h>

#include "internal/source/url.h"
#include "tervik/transport/platform.h"

namespace korvex::source {
namespace {

// Where the platform opens a simple serial name ("/dev/ttyUSB0"; "COM7" as it stands on Windows).
std::string dev(const char* name) {
  // Builds the device path by the same concatenation as the parser, so the expected values follow
  // the platform.
  return std::string(tervik::transport::kSerialDeviceDir) + name;
}

TEST(ParseInputURI, Endpoints) {
  struct Case {
    const char* in;
    InputEndpoint want;
  };
  // Covers mixed-case schemes, both baud bounds, "..." as a legal name, and bracketed IPv6 hosts,
  // where "%25" decodes to the "%" of the zone.
  const Case cases[] = {
      {"serial://ttyUSB0:115200", {.Kind = "serial", .Device = dev("ttyUSB0"), .Baud = 115200}},
      {"SERIAL://COM7:1", {.Kind = "serial", .Device = dev("COM7"), .Baud = 1}},
      {"serial://ttyACM0:4000000", {.Kind = "serial", .Device = dev("ttyACM0"), .Baud = 4000000}},
      {"serial://...:9600", {.Kind = "serial", .Device = dev("..."), .Baud = 9600}},
      {"tcpcli://192.168.1.20:2000", {.Kind = "tcpcli", .Host = "192.168.1.20", .TCPPort = 2000}},
      {"TcpCli://gnss.local:65535", {.Kind = "tcpcli", .Host = "gnss.local", .TCPPort = 65535}},
      {"tcpcli://[fe80::1]:2000", {.Kind = "tcpcli", .Host = "fe80::1", .TCPPort = 2000}},
      {"tcpcli://[fe80::1%25eth0]:1", {.Kind = "tcpcli", .Host = "fe80::1%eth0", .TCPPort = 1}},
  };
  for (const Case& c : cases) {
    auto got = ParseInputURI(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
    EXPECT_EQ(got->Kind, c.want.Kind) << c.in;
    EXPECT_EQ(got->Device, c.want.Device) << c.in;
    EXPECT_EQ(got->Baud, c.want.Baud) << c.in;
    EXPECT_EQ(got->Host, c.want.Host) << c.in;
    EXPECT_EQ(got->TCPPort, c.want.TCPPort) << c.in;
  }
}

TEST(ParseInputURI, Rejections) {
  const std::string queryFragment = "query and fragment are not supported";
  const std::string malformed = "malformed address";
  const std::string extras = "credentials, path, query and fragment are not supported";
  const std::string scheme = "use tcpcli://host:port or serial://device:baud";
  const std::string required = "host/device and port/baud are required";
  const std::string simple = "serial device must be a simple name";
  struct Case {
    const char* in;
    std::string reason;
  };
  // The order of checks decides the message. "COM3:abc", a space, "%55" and a backslash in raw or
  // "%5C" form all fail in ParseURL as malformed. Only the bracketed "[tty:S0]" reaches the
  // simple-name check, and the oversized number fits the port syntax but not Atoi.
  const Case cases[] = {
      {"tcpcli://host:2000?x=1", queryFragment},
      {"tcpcli://host:2000#top", queryFragment},
      {"serial://COM3:abc", malformed},
      {"serial://COM 3:9600", malformed},
      {"serial://tty%55SB0:9600", malformed},
      {"tcpcli://[::1:2000", malformed},
      {"tcpcli://host:2000\n", malformed},
      {"192.168.1.20:2000", malformed},
      {"://host:2000", malformed},
      {"tcpcli://user@host:2000", extras},
      {"tcpcli://@host:2000", extras},
      {"tcpcli://host:2000/x", extras},
      {"tcpcli://host:2000/", extras},
      {"tcpcli:host:2000", extras},
      {"serial:///dev/ttyUSB0:9600", extras},
      {"ntripcli://host:2101", scheme},
      {"", scheme},
      {"serial://COM3", required},
      {"serial://COM3:", required},
      {"serial://:9600", required},
      {"tcpcli://[::1]", required},
      {"serial://99999999999:99999999999", "port/baud must be a number"},
      {"tcpcli://host:0", "TCP port must be 1-65535"},
      {"tcpcli://host:65536", "TCP port must be 1-65535"},
      {"serial://[tty:S0]:9600", simple},
      {"serial://tty\\S0:9600", malformed},
      {"serial://tty%5CS0:9600", malformed},
      {"serial://.:9600", simple},
      {"serial://..:9600", simple},
      {"serial://ttyS0:0", "baud rate must be 1-4000000"},
      {"serial://ttyS0:4000001", "baud rate must be 1-4000000"},
  };
  for (const Case& c : cases) {
    auto got = ParseInputURI(c.in);
    // ASSERT, so error() is read only from a failed result.
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().Text(), "invalid -in URI: " + c.reason) << c.in;
  }
}

TEST(InputEndpoint, ApplyCopiesOnlyItsKindsFields) {
  ConnectionConfig base = DefaultConnection();
  // A field the URI does not set, used to show that Apply leaves such fields as they were.
  base.Parity = "Even";

  auto tcp = ParseInputURI("tcpcli://[::1]:2101");
  ASSERT_TRUE(tcp);
  ConnectionConfig c = tcp->Apply(base);
  EXPECT_EQ(c.Kind, "tcpcli");
  EXPECT_EQ(c.Host, "::1");
  EXPECT_EQ(c.TCPPort, 2101);
  EXPECT_EQ(c.Port, base.Port);
  EXPECT_EQ(c.Baud, base.Baud);
  EXPECT_EQ(c.Parity, "Even");
  // Validate returns no error for the applied TCP config.
  EXPECT_FALSE(c.Validate());

  auto serial = ParseInputURI("serial://ttyACM0:9600");
  ASSERT_TRUE(serial);
  c = serial->Apply(base);
  EXPECT_EQ(c.Kind, "serial");
  EXPECT_EQ(c.Port, dev("ttyACM0"));
  EXPECT_EQ(c.Baud, 9600);
  EXPECT_EQ(c.Host, base.Host);
  EXPECT_EQ(c.TCPPort, base.TCPPort);
  EXPECT_EQ(c.Parity, "Even");
}

TEST(ParseURL, Parts) {
  // The scheme is lowercased and the user, host zone, path and fragment are unescaped, while
  // RawQuery keeps its text as written.
  auto u = ParseURL("Scheme://us%40er:pw@[fe80::1%25en0]:2000/a%20b?q=1&r#frag%21");
  ASSERT_TRUE(u) << u.error().Text();
  EXPECT_EQ(u->Scheme, "scheme");
  EXPECT_EQ(u->User, "us@er:pw");
  EXPECT_EQ(u->Host, "[fe80::1%en0]:2000");
  EXPECT_EQ(u->Path, "/a b");
  EXPECT_EQ(u->RawQuery, "q=1&r");
  EXPECT_EQ(u->Fragment, "frag!");

  // With no "//" after the scheme, the rest becomes Opaque and the host stays empty.
  auto opaque = ParseURL("mailto:someone@example.org");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->Opaque, "someone@example.org");
  EXPECT_EQ(opaque->Host, "");

  // Each error has the form parse "<input>": <reason>.
  EXPECT_EQ(ParseURL("x://a b").error().Text(),
            R"(parse "x://a b": invalid character " " in host name)");
  EXPECT_EQ(ParseURL("x://h:1x").error().Text(),
            R"(parse "x://h:1x": invalid port ":1x" after host)");
  EXPECT_EQ(ParseURL("x://h/%zz").error().Text(), R"(parse "x://h/%zz": invalid URL escape "%zz")");
  EXPECT_EQ(ParseURL(":x").error().Text(), R"(parse ":x": missing protocol scheme)");
  EXPECT_EQ(ParseURL("x://a|b@h").error().Text(),
            R"(parse "x://a|b@h": net/url: invalid userinfo)");
}

}  // namespace
}  // namespace korvex::source
