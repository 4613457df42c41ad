// The settings the main window works with: what it loaded, the command line's overrides for this
// run, and the configuration it saves back, which follows the window's current state.
#pragma once

#include "internal/config/app_config.h"
#include "internal/model/plot_options.h"
#include "internal/source/connection_config.h"
#include "internal/ui/app/options.h"
#include "internal/ui/plots/plot_model.h"

namespace korvex::ui {

struct WindowSettings {
  config::AppConfig saved;          // as last loaded or saved
  source::ConnectionConfig connection;  // the connection the window uses
  bool inputOverrideActive = false;     // -in: the saved connection stays as it is on disk
  model::PlotOptions plot;
  double scale = 0;      // -scale, else the saved scale; 0 follows the monitor DPI
};

// The settings at start: `saved` with -port / -baud applied to the connection (these are saved
// with it later) and -in replacing it for this run only.
WindowSettings settingsAtStart(const config::AppConfig& saved, const Options& options);

// The plot switches and the right view the saved settings hold, applied to `plots`.
void applyPlotSettings(const config::AppConfig& saved, PlotModel& plots);

// The configuration as the window has it now: the saved one with the connection (unless -in
// overrides it), the plot options, the fit switches, the shown panels and the right view
// replaced from the window's state.
config::AppConfig currentAppConfig(const WindowSettings& settings, const PlotModel& plots);

}  // namespace korvex::ui
