/*
 * Checks that recordingBaseName reduces a serial port or TCP host and port to a file-name stem,
 * and that recordingPath builds dated raw-folder paths for the device and correction logs. It also
 * checks that recordingPath refuses a name that would leave the projects folder. The two helpers
 * start from DefaultConnection and change only the kind and address fields.
 */
#include "internal/ui/live/recording_name.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

// A serial connection config with only the port changed from the defaults.
source::ConnectionConfig serial(std::string port) {
  source::ConnectionConfig c = source::DefaultConnection();
  c.Kind = "serial";
  c.Port = std::move(port);
  return c;
}

// A TCP client config with only the host and TCP port changed from the defaults.
source::ConnectionConfig tcp(std::string host, int port) {
  source::ConnectionConfig c = source::DefaultConnection();
  c.Kind = "tcpcli";
  c.Host = std::move(host);
  c.TCPPort = port;
  return c;
}

TEST(RecordingBaseName, IsASafeFileNameFromTheSource) {
  // In these cases only the last path component is kept, while ':', spaces and wildcards become
  // '_'. Brackets around an IPv6 host go, and surrounding spaces are trimmed. An empty host or an
  // empty last component falls back to "tcp" or "serial".
  const std::vector<std::pair<source::ConnectionConfig, std::string>> cases{
      {serial("/dev/ttyUSB0"), "ttyUSB0"},
      {serial("COM7"), "COM7"},
      {serial("/dev/serial/by-id/usb-u-blox_GNSS:1.0"), "usb-u-blox_GNSS_1.0"},
      {serial("../../etc/passwd"), "passwd"},
      {serial("/dev/.."), "serial"},
      {serial("/dev/"), "serial"},
      {serial("a b*?"), "a_b__"},
      {tcp("::1", 2101), "__1_2101"},
      {tcp("[::1]", 2101), "__1_2101"},
      {tcp("  caster.example  ", 2000), "caster.example_2000"},
      {tcp("", 2000), "tcp_2000"},
      {tcp("../x", 1), ".._x_1"},
  };
  for (const auto& [config, want] : cases) {
    // Streaming both Port and Host shows which case failed, whatever its kind.
    EXPECT_EQ(recordingBaseName(config), want) << config.Port << config.Host;
  }
}

TEST(RecordingPath, DatedRawFolderAndOneToThreeFiles) {
  // 2025-03-05 14:03:09.5 gives the folder 250305, the stamp 250305140309 and 500000000
  // nanoseconds after another underscore.
  const tervik::CivilTime at{.year = 2025, .month = 3, .day = 5, .hour = 14, .minute = 3,
                             .second = 9, .nanosecond = 500000000};
  source::CorrectionConfig correction;
  auto plain = recordingPath("/p/projects", "COM7", at, correction);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->device, "/p/projects/250305/raw/COM7_250305140309_500000000.log");
  EXPECT_EQ(plain->correction, "");

  correction.LogToFile = true;
  auto separate = recordingPath("/p/projects", "__1_2101", at, correction);
  ASSERT_TRUE(separate);
  EXPECT_EQ(separate->device, "/p/projects/250305/raw/__1_2101_250305140309_500000000.log");
  EXPECT_EQ(separate->correction,
            "/p/projects/250305/raw/__1_2101_250305140309_500000000.correction.log");

  // LogToFile stays on here, so MixedLog wins over a separate correction file: both paths name one
  // "_mixed.log".
  correction.MixedLog = true;
  auto mixed = recordingPath("/p/projects", "x", at, correction);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->device, "/p/projects/250305/raw/x_250305140309_500000000_mixed.log");
  EXPECT_EQ(mixed->correction, mixed->device);
}

TEST(RecordingPath, RefusesANameThatLeavesTheRawFolder) {
  const tervik::CivilTime at{.year = 2025, .month = 1, .day = 1};
  // Three ".." steps climb out past /p/projects, so no path is returned and the error text is
  // checked instead.
  auto escaped = recordingPath("/p/projects", "../../../tmp/x", at, {});
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error().Text(), "recording path escapes the projects folder");
}

}  // namespace
}  // namespace korvex::ui
