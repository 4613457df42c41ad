#include "internal/config/legacy_config.h"

#include <gtest/gtest.h>

namespace korvex::config {
namespace {

// A settings file as earlier releases wrote it.
constexpr std::string_view kLegacy = R"({
  "version": 1,
  "dev_type": "tcpcli",
  "serial": {"port": "/dev/ttyACM0", "baud": 460800, "data_bits": 8, "stop_bits": "1",
             "parity": "None"},
  "tcpcli": {"host": "192.168.4.1", "port": 5017},
  "plot": {"origin": "llh", "latitude_deg": 59.91273, "longitude_deg": 10.74609,
           "ellipsoidal_height_m": 42.5, "rt_buffer_points": 36000},
  "ui": {"right_view": "snr", "fit_horizontal": false, "fit_vertical": true,
         "position_axes": [true, false, true], "start_maximized": false, "scale": 1.5},
  "correction": {"type": "ntripcli", "host": "rtk2go.com", "port": 2101, "mountpoint": "OSLO",
                 "username": "me@example.org", "password": "hunter2", "tls": false,
                 "send_gga": true, "log_to_file": true, "mixed_log": false},
  "RTKLIBBin": "/elsewhere", "rtklib_bin": "/elsewhere", "auto_download_ppk_core": false,
  "window": {"x": 10, "y": 20}
})";

TEST(LegacyConfig, MigratesARealSettingsFile) {
  auto c = decodeLegacyAppConfig(kLegacy);
  ASSERT_TRUE(c) << c.error().Text();
  AppConfig want = defaultAppConfig();
  want.DevType = "tcpcli";
  want.Serial = {"/dev/ttyACM0", 460800, 8, "1", "None"};
  want.TCPCLI = {"192.168.4.1", 5017};
  want.Plot = {.Origin = "llh", .Lat = 59.91273, .Lon = 10.74609, .H = 42.5, .RTBuffer = 36000};
  want.UI = {.RightView = "snr", .FitHorizontal = false, .FitVertical = true,
             .PositionAxes = {true, false, true}, .Maximized = false, .Scale = 1.5};
  want.Correction = {.Kind = "ntripcli", .Host = "rtk2go.com", .Port = 2101,
                     .Mountpoint = "OSLO", .Username = "me@example.org", .Password = "", .SendGGA = true,
                     .LogToFile = true};
  EXPECT_EQ(*c, want);  // no password, no RTKLIB settings
}

TEST(LegacyConfig, NamesInAnyCaseAndTheConnectionObject) {
  auto c = decodeLegacyAppConfig(
      R"({"DEV_TYPE": "serial", "Serial": {"Baud": 9600},
          "connection": {"type": "serial", "port": "/dev/ttyS1", "baud": 38400, "data_bits": 7,
                         "stop_bits": "2", "parity": "Even", "host": "gw", "tcp_port": 7000}})");
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->Serial, (SerialOptions{"/dev/ttyS1", 38400, 7, "2", "Even"}));
  EXPECT_EQ(c->TCPCLI, (TCPOptions{"gw", 7000}));

  // Missing members of the connection object become zero, which validation then refuses.
  auto partial = decodeLegacyAppConfig(R"({"connection": {"type": "serial", "port": "COM1"}})");
  ASSERT_FALSE(partial);
  EXPECT_NE(partial.error().Text().find("serial: invalid serial port"), std::string::npos);
}

TEST(LegacyConfig, Failures) {
  for (std::string_view bad : {"null", "", "{", "[1]", "\"x\"", R"({"version": "1"})",
                               R"({"serial": {"baud": 9600.5}})", R"({"serial": []})",
                               R"({"ui": {"position_axes": [1, 0, 1]}})",
                               R"({"serial": {"baud": 99999999999}})"}) {
    auto c = decodeLegacyAppConfig(bad);
    ASSERT_FALSE(c) << bad;
    EXPECT_EQ(c.error().Text(), "invalid legacy JSON configuration") << bad;
  }
  auto invalid = decodeLegacyAppConfig(R"({"ui": {"right_view": "map"}})");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Text(), "right_view must be enu or snr");
  // null members keep their defaults.
  EXPECT_TRUE(decodeLegacyAppConfig(R"({"serial": null, "ui": {"scale": null}})"));
}

}  // namespace
}  // namespace korvex::config
