#include "internal/config/app_ini.h"

#include <gtest/gtest.h>

#include "internal/config/build_settings.h"

namespace korvex::config {
namespace {

std::string errorOf(std::string_view text) {
  auto r = decodeAppINI(text);
  return r ? "" : r.error().Text();
}

TEST(AppINI, DefaultsEncodeToTheFileOfAFirstStart) {
  const std::string want = "[app]\nversion=1\ndev_type=\"serial\"\nrtklib_bin=\"bin/3rd\"\n"
                           "rtklib_remote=\"" + std::string(DefaultRTKLIBRemote()) + "\"\n"
                           "auto_download_ppk_core=true\n\n"
                           "[serial]\nport=\"/dev/ttyUSB0\"\nbaud=230400\ndata_bits=8\n"
                           "stop_bits=\"1\"\nparity=\"None\"\n\n"
                           "[tcpcli]\nhost=\"127.0.0.1\"\nport=2000\n\n"
                           "[plot]\norigin=\"start\"\nlatitude_deg=0\nlongitude_deg=0\n"
                           "ellipsoidal_height_m=0\nrt_buffer_points=10800\n\n"
                           "[ui]\nright_view=\"enu\"\nfit_horizontal=true\nfit_vertical=false\n"
                           "position_axes=true,true,true\nstart_maximized=true\nscale=0\n\n"
                           "[correction]\ntype=\"ntripcli\"\nhost=\"\"\nport=2101\n"
                           "mountpoint=\"\"\nusername=\"\"\ntls=false\nsend_gga=false\n"
                           "log_to_file=false\nmixed_log=false\n\n";
  EXPECT_EQ(encodeAppINI(defaultAppConfig()), want);
}

TEST(AppINI, RoundTripKeepsEverythingButThePassword) {
  AppConfig c = defaultAppConfig();
  c.DevType = "tcpcli";
  c.Serial.Port = "/dev/serial/by-id/usb-\"GNSS\"\\receiver\tport";
  c.TCPCLI.Host = "fe80::1%eth0";
  c.Plot = {.Origin = "llh", .Lat = 47.123456789012, .Lon = -122.5, .H = 1e-7, .RTBuffer = 100};
  c.UI = {.RightView = "snr", .FitHorizontal = false, .FitVertical = true,
          .PositionAxes = {false, true, false}, .Maximized = false, .Scale = 1.25};
  c.Correction = {.Kind = "tcpcli", .Host = "caster.example", .Port = 443, .Mountpoint = "MÜNCHEN",
                  .Username = "ann#1;x", .Password = "s3cret", .TLS = true, .SendGGA = true,
                  .LogToFile = true, .MixedLog = true};
  const std::string text = encodeAppINI(c);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("password"), std::string::npos);
  EXPECT_NE(text.find("ellipsoidal_height_m=1e-07\n"), std::string::npos);
  EXPECT_NE(text.find("mountpoint=\"MÜNCHEN\"\n"), std::string::npos);
  auto back = decodeAppINI(text);
  ASSERT_TRUE(back) << back.error().Text();
  c.Correction.Password.clear();
  EXPECT_EQ(*back, c);
}

TEST(AppINI, HandWrittenFilesAreAccepted) {
  const std::string text =
      "\xEF\xBB\xBF# written by hand\r\n"
      "[ UI ]\r\n"
      "  Fit_Horizontal   =  TRUE  \r\n"
      "position_axes = t , F,1\r\n"
      "; comment\n"
      "[serial]\n"
      "port = COM3\n"
      "[correction]\n"
      "mountpoint = RTCM#3 ;x\n";
  auto c = decodeAppINI(text);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_TRUE(c->UI.FitHorizontal);
  EXPECT_EQ(c->UI.PositionAxes, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(c->Serial.Port, "COM3");
  EXPECT_EQ(c->Correction.Mountpoint, "RTCM#3 ;x");
  EXPECT_EQ(decodeAppINI("[serial]\nport=\"COM3\"\n")->Serial.Port, "COM3");
  // Keys absent from the file keep their defaults.
  EXPECT_EQ(c->Serial.Baud, 230400);
}

TEST(AppINI, EveryReadingError) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"", "configuration contains no settings"},
      {"[app]\n", "configuration contains no settings"},
      {"# only\n\n;comments\n", "configuration contains no settings"},
      {std::string("\xFF\xFE[\0a\0p\0p\0]\0", 12), "configuration must use UTF-8"},
      {"[ui]\nscale=1\n[UI]\n", "line 3: unknown or duplicate section"},
      {"[gui]\n", "line 1: unknown or duplicate section"},
      {"[ui]\nscale=1\nscale=2\n", "line 3: invalid, unknown or duplicate setting"},
      {"scale=1\n", "line 1: invalid, unknown or duplicate setting"},
      {"[ui]\n\nscale\n", "line 3: invalid, unknown or duplicate setting"},
      {"[ui]\ncolour=red\n", "line 2: invalid, unknown or duplicate setting"},
      {"[ui]\nPosition_Axes=true,false\n", "line 2: invalid value for position_axes"},
      {"[ui]\nposition_axes=true,false,true,true\n", "line 2: invalid value for position_axes"},
      {"[ui]\nposition_axes=false,false,false\n",
       "position_axes must show at least one of E, N or U"},
      {"[ui]\nfit_vertical=yes\n", "line 2: invalid value for fit_vertical"},
      {"[serial]\nbaud=9600.5\n", "line 2: invalid value for baud"},
      {"[serial]\nbaud=99999999999\n", "line 2: invalid value for baud"},
      {"[serial]\nport=\"COM3\\q\"\n", "line 2: invalid value for port"},
      {"[serial]\nport=\"COM3\" x\n", "line 2: invalid value for port"},
      {"[plot]\nlatitude_deg=north\n", "line 2: invalid value for latitude_deg"},
      {"[plot]\nlatitude_deg=nan\n", "Coordinates must be finite numbers."},
      {"[app]\nversion=2\n", "unsupported configuration version: 2"},
      {"[ui]\nscale=0.5\n", "scale must be 0 (monitor DPI) or 1..3"},
      {"[app]\ndev_type=serial\n[tcpcli]\nhost=\"\"\n",
       "tcpcli: enter a host and TCP port 1–65535"},
      {"[ui]\nscale=1\n" + std::string(70000, ' ') + "\n", "line 3: too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.text), c.want) << c.text.substr(0, 60);
  EXPECT_EQ(errorOf("[ui]\nscale=1.5\n"), "");
}

}  // namespace
}  // namespace korvex::config
