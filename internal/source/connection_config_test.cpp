#include "internal/source/connection_config.h"

#include <functional>

#include <gtest/gtest.h>

#include "tervik/transport/platform.h"

namespace korvex::source {
namespace {

TEST(ConnectionConfig, Defaults) {
  ConnectionConfig c = DefaultConnection();
  EXPECT_EQ(c.Kind, "serial");
  EXPECT_EQ(c.Port, tervik::transport::kDefaultSerialPort);
  EXPECT_EQ(c.Host, "127.0.0.1");
  EXPECT_EQ(c.StopBits, "1");
  EXPECT_EQ(c.Parity, "None");
  EXPECT_EQ(c.Baud, 230400);
  EXPECT_EQ(c.DataBits, 8);
  EXPECT_EQ(c.TCPPort, 2000);
  EXPECT_FALSE(c.Validate());
  EXPECT_EQ(c.Description(), std::string(tervik::transport::kDefaultSerialPort) + " / 230400");
}

TEST(ConnectionConfig, ValidateRulesInOrder) {
  const std::string badSerial = "invalid serial port, baud rate or data bits";
  const std::string badTCP = "enter a host and TCP port 1–65535";
  struct Case {
    const char* what;
    std::function<void(ConnectionConfig&)> change;
    std::string want;  // empty: valid
  };
  const Case cases[] = {
      {"blank port", [](auto& c) { c.Port = " \t"; }, badSerial},
      {"baud 0", [](auto& c) { c.Baud = 0; }, badSerial},
      {"baud 4000000", [](auto& c) { c.Baud = 4'000'000; }, ""},
      {"baud 4000001", [](auto& c) { c.Baud = 4'000'001; }, badSerial},
      {"4 data bits", [](auto& c) { c.DataBits = 4; }, badSerial},
      {"9 data bits", [](auto& c) { c.DataBits = 9; }, badSerial},
      {"5 data bits", [](auto& c) { c.DataBits = 5; }, ""},
      {"stop bits 3", [](auto& c) { c.StopBits = "3"; }, "invalid stop bits"},
      {"stop bits ' 1'", [](auto& c) { c.StopBits = " 1"; }, "invalid stop bits"},
      {"stop bits 2", [](auto& c) { c.StopBits = "2"; }, ""},
      {"1.5 with 8", [](auto& c) { c.StopBits = "1.5"; }, "1.5 stop bits requires 5 data bits"},
      {"1.5 with 5",
       [](auto& c) {
         c.StopBits = "1.5";
         c.DataBits = 5;
       },
       ""},
      {"parity none", [](auto& c) { c.Parity = "none"; }, "invalid parity"},
      {"parity empty", [](auto& c) { c.Parity = ""; }, "invalid parity"},
      {"parity Space", [](auto& c) { c.Parity = "Space"; }, ""},
      {"size before stop bits",
       [](auto& c) {
         c.Baud = 0;
         c.StopBits = "x";
       },
       badSerial},
      {"stop bits before parity",
       [](auto& c) {
         c.StopBits = "x";
         c.Parity = "x";
       },
       "invalid stop bits"},
      {"tcp", [](auto& c) { c.Kind = "tcpcli"; }, ""},
      {"tcp ignores serial fields",
       [](auto& c) {
         c.Kind = "tcpcli";
         c.Baud = 0;
         c.Parity = "x";
       },
       ""},
      {"tcp blank host",
       [](auto& c) {
         c.Kind = "tcpcli";
         c.Host = "  ";
       },
       badTCP},
      {"tcp port 0",
       [](auto& c) {
         c.Kind = "tcpcli";
         c.TCPPort = 0;
       },
       badTCP},
      {"tcp port 65536",
       [](auto& c) {
         c.Kind = "tcpcli";
         c.TCPPort = 65536;
       },
       badTCP},
      {"tcp port 65535",
       [](auto& c) {
         c.Kind = "tcpcli";
         c.TCPPort = 65535;
       },
       ""},
      {"unknown kind", [](auto& c) { c.Kind = "Serial"; }, "unknown connection type"},
  };
  for (const Case& c : cases) {
    ConnectionConfig config = DefaultConnection();
    c.change(config);
    tervik::Error err = config.Validate();
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.what;
  }
}

TEST(ConnectionConfig, Description) {
  ConnectionConfig c = DefaultConnection();
  c.Kind = "tcpcli";
  EXPECT_EQ(c.Description(), "TCP 127.0.0.1:2000");
  c.Host = "fe80::1";
  EXPECT_EQ(c.Description(), "TCP [fe80::1]:2000");
  c.Host = " gnss.local ";  // shown as stored
  EXPECT_EQ(c.Description(), "TCP  gnss.local :2000");
  c.Kind = "anything else";
  c.Port = "/dev/ttyACM0";
  c.Baud = 9600;
  EXPECT_EQ(c.Description(), "/dev/ttyACM0 / 9600");
}

TEST(ConnectionConfig, ParityModes) {
  using tervik::transport::Parity;
  EXPECT_EQ(parityMode("None"), Parity::None);
  EXPECT_EQ(parityMode("Odd"), Parity::Odd);
  EXPECT_EQ(parityMode("Even"), Parity::Even);
  EXPECT_EQ(parityMode("Mark"), Parity::Mark);
  EXPECT_EQ(parityMode("Space"), Parity::Space);
  EXPECT_EQ(parityMode("mark"), std::nullopt);
}

}  // namespace
}  // namespace korvex::source
