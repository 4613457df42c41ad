/*
 * Moves settings between three places: the saved configuration, the command-line options and the
 * window's live state. settingsAtStart builds the run's settings once. applyPlotSettings copies
 * the saved switches into the plot model. currentAppConfig folds both back into a configuration
 * that can be saved.
 */
#include "internal/ui/app/window_settings.h"

#include <algorithm>
#include <limits>

namespace korvex::ui {

WindowSettings settingsAtStart(const config::AppConfig& saved, const Options& options) {
  WindowSettings s;
  s.saved = saved;
  s.connection = saved.Connection(saved.DevType);
  s.plot = saved.Plot;
  // A scale option of 0 means none was given, so the saved scale is used.
  s.scale = options.Scale != 0 ? options.Scale : saved.UI.Scale;
  if (!options.Port.empty()) {
    s.connection.Port = options.Port;
    s.connection.Kind = "serial";
  }
  if (options.Baud > 0) {
    // The value is clamped before the narrowing cast, so a huge baud such as 2^40 becomes INT_MAX
    // instead of wrapping.
    s.connection.Baud = static_cast<int>(
        std::min<std::int64_t>(options.Baud, std::numeric_limits<int>::max()));
  }
  if (options.Input) {
    s.connection = options.Input->Apply(s.connection);
    s.inputOverrideActive = true;
  }
  return s;
}

void applyPlotSettings(const config::AppConfig& saved, PlotModel& plots) {
  plots.centerLatest = saved.UI.FitHorizontal;
  plots.autoVertical = saved.UI.FitVertical;
  plots.axes = saved.UI.PositionAxes;
  plots.signalMode = saved.UI.RightView == "snr";
}

config::AppConfig currentAppConfig(const WindowSettings& settings, const PlotModel& plots) {
  config::AppConfig c = settings.saved;
  // With -in active, the saved connection is left untouched, so the override never reaches disk.
  if (!settings.inputOverrideActive) c.SetConnection(settings.connection);
  c.Plot = settings.plot;
  c.UI.FitHorizontal = plots.centerLatest;
  c.UI.FitVertical = plots.autoVertical;
  c.UI.PositionAxes = plots.axes;
  c.UI.RightView = plots.signalMode ? "snr" : "enu";
  return c;
}

}  // namespace korvex::ui
