#include "internal/config/app_config.h"

#include <functional>

#include <gtest/gtest.h>

#include "internal/config/build_settings.h"

namespace korvex::config {
namespace {

TEST(AppConfig, DefaultsAreValid) {
  const AppConfig c = defaultAppConfig();
  EXPECT_FALSE(c.Validate()) << c.Validate().Text();
  EXPECT_EQ(c.Serial.Port, "/dev/ttyUSB0");
  EXPECT_EQ(c.RTKLIBRemote, DefaultRTKLIBRemote());
  EXPECT_EQ(RTKLIBArchiveSHA256().size(), 64u);
  EXPECT_EQ(c.Correction.Kind, "ntripcli");
  EXPECT_EQ(c.Correction.Port, 2101);
}

TEST(AppConfig, EveryValidationMessage) {
  struct Case {
    std::function<void(AppConfig&)> change;
    const char* want;  // empty: valid
  } cases[] = {
      {[](AppConfig& c) { c.Version = 2; }, "unsupported configuration version: 2"},
      {[](AppConfig& c) { c.DevType = "Serial"; }, "dev_type: expected serial or tcpcli"},
      {[](AppConfig& c) { c.Serial.Baud = 0; },
       "serial: invalid serial port, baud rate or data bits"},
      {[](AppConfig& c) { c.TCPCLI.Host = " "; }, "tcpcli: enter a host and TCP port 1–65535"},
      {[](AppConfig& c) {
         c.DevType = "udp";
         c.Serial.Parity = "none";
         c.TCPCLI.Port = 0;
       },
       "dev_type: expected serial or tcpcli\nserial: invalid parity\n"
       "tcpcli: enter a host and TCP port 1–65535"},
      {[](AppConfig& c) { c.Plot.RTBuffer = 99; },
       "RT buffer must be 100–1,000,000 position points."},
      {[](AppConfig& c) { c.UI.RightView = "sky"; }, "right_view must be enu or snr"},
      {[](AppConfig& c) { c.UI.PositionAxes = {false, false, false}; },
       "position_axes must show at least one of E, N or U"},
      {[](AppConfig& c) { c.UI.Scale = 0.5; }, "scale must be 0 (monitor DPI) or 1..3"},
      {[](AppConfig& c) { c.UI.Scale = std::nan(""); }, "scale must be 0 (monitor DPI) or 1..3"},
      {[](AppConfig& c) { c.UI.Scale = 3.01; }, "scale must be 0 (monitor DPI) or 1..3"},
      {[](AppConfig& c) { c.UI.Scale = 1.5; }, ""},
      {[](AppConfig& c) { c.RTKLIBBin = "  "; }, "rtklib_bin must specify a directory"},
      {[](AppConfig& c) { c.RTKLIBBin = "bin\n3rd"; }, "rtklib_bin must specify a directory"},
      {[](AppConfig& c) { c.RTKLIBBin = std::string("bin\0x", 5); },
       "rtklib_bin must specify a directory"},
      {[](AppConfig& c) { c.RTKLIBBin = "\\tools"; },
       "rtklib_bin must be an absolute path or relative to the executable"},
      {[](AppConfig& c) { c.RTKLIBBin = "C:tools"; },
       "rtklib_bin must be an absolute path or relative to the executable"},
      {[](AppConfig& c) { c.RTKLIBBin = "/opt/rtklib/bin"; }, ""},
      {[](AppConfig& c) { c.RTKLIBRemote = "HTTPS://example.org/r.zip"; }, ""},
      {[](AppConfig& c) { c.RTKLIBRemote = "ftp://example.org/r.zip"; },
       "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment"},
      {[](AppConfig& c) { c.RTKLIBRemote = "https://u:p@example.org/r.zip"; },
       "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment"},
      {[](AppConfig& c) { c.RTKLIBRemote = "https://example.org/r.zip?"; },
       "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment"},
      {[](AppConfig& c) { c.RTKLIBRemote = "https://example.org/r.zip#x"; },
       "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment"},
      {[](AppConfig& c) { c.RTKLIBRemote = "https:///r.zip"; },
       "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment"},
  };
  for (const Case& tc : cases) {
    AppConfig c = defaultAppConfig();
    tc.change(c);
    const tervik::Error err = c.Validate();
    EXPECT_EQ(err ? err.Text() : "", tc.want);
  }
}

TEST(AppConfig, ConnectionMappingBothWays) {
  AppConfig c = defaultAppConfig();
  source::ConnectionConfig link = c.Connection("tcpcli");
  EXPECT_EQ(link.Kind, "tcpcli");
  EXPECT_EQ(link.Host, "127.0.0.1");
  EXPECT_EQ(link.TCPPort, 2000);
  EXPECT_EQ(link.Port, "/dev/ttyUSB0");
  link.Host = "10.0.0.7";
  link.Baud = 115200;
  c.SetConnection(link);
  EXPECT_EQ(c.DevType, "tcpcli");
  EXPECT_EQ(c.TCPCLI.Host, "10.0.0.7");
  EXPECT_EQ(c.Serial.Baud, 115200);
}

}  // namespace
}  // namespace korvex::config
