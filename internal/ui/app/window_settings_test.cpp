/*
 * Checks that start-up overrides and view switches survive the round trip from the saved
 * configuration to the window state and back.
 */
#include "internal/ui/app/window_settings.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

TEST(WindowSettings, PortAndBaudOverridesAreSavedInputOverrideIsNot) {
  const config::AppConfig saved = config::defaultAppConfig();

  Options port;
  port.Port = "/dev/ttyACM0";
  port.Baud = 9600;
  WindowSettings s = settingsAtStart(saved, port);
  PlotModel plots;
  applyPlotSettings(saved, plots);
  config::AppConfig now = currentAppConfig(s, plots);
  // -port alone makes the saved device type serial, because settingsAtStart sets the connection
  // kind to serial.
  EXPECT_EQ(now.DevType, "serial");
  EXPECT_EQ(now.Serial.Port, "/dev/ttyACM0");
  EXPECT_EQ(now.Serial.Baud, 9600);

  Options in;
  in.Input = source::InputEndpoint{.Kind = "tcpcli", .Host = "::1", .TCPPort = 2101};
  s = settingsAtStart(saved, in);
  EXPECT_EQ(s.connection.Kind, "tcpcli");
  EXPECT_EQ(s.connection.Host, "::1");
  EXPECT_TRUE(s.inputOverrideActive);
  // With -in, the rebuilt configuration must equal the saved one exactly, because the override
  // applies to this run only.
  EXPECT_TRUE(currentAppConfig(s, plots) == saved);
}

TEST(WindowSettings, ViewStateRoundTripsAndOnlyRealChangesDiffer) {
  config::AppConfig saved = config::defaultAppConfig();
  saved.UI.RightView = "enu";
  saved.UI.FitVertical = true;
  saved.UI.PositionAxes = {true, false, true};
  const WindowSettings s = settingsAtStart(saved, Options{});
  PlotModel plots;
  applyPlotSettings(saved, plots);
  // Applying the saved view and reading it back unchanged must give an identical configuration, so
  // only real edits make it differ.
  EXPECT_TRUE(currentAppConfig(s, plots) == saved);

  plots.signalMode = true;
  EXPECT_EQ(currentAppConfig(s, plots).UI.RightView, "snr");
  plots.signalMode = false;
  plots.autoVertical = false;
  plots.axes[1] = true;
  const config::AppConfig changed = currentAppConfig(s, plots);
  EXPECT_FALSE(changed.UI.FitVertical);
  // Switching axis 1 on in {true, false, true} leaves all three axes set.
  EXPECT_EQ(changed.UI.PositionAxes, (std::array<bool, 3>{true, true, true}));
}

TEST(WindowSettings, ScaleFromTheOptionElseTheSavedSetting) {
  config::AppConfig saved = config::defaultAppConfig();
  saved.UI.Scale = 1.5;
  Options o;
  // Options{} has scale 0, so the saved 1.5 is used.
  EXPECT_EQ(settingsAtStart(saved, o).scale, 1.5);
  o.Scale = 2;
  EXPECT_EQ(settingsAtStart(saved, o).scale, 2);
}

}  // namespace
}  // namespace korvex::ui
