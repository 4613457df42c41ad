// What the window's areas share, without any widget: the settings, the event log and the status
// message, the plotted data with its statistics and signals, the traffic summary and the progress
// model. The live link, the replay control and the shell work on it; the widgets only show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/applog/log.h"
#include "internal/source/session.h"
#include "internal/source/signals.h"
#include "internal/ui/app/window_settings.h"
#include "internal/ui/plots/plot_model.h"
#include "internal/ui/plots/signal_scroll.h"
#include "internal/ui/status/task_progress.h"
#include "internal/ui/status/traffic_log.h"
#include "tervik/base/error.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::ui {

inline constexpr const char* kReady = "Ready. Select a device and connect, or load Demo.";

struct WindowState {
  WindowSettings settings;
  std::string projectRoot;  // where recordings go
  applog::Log eventLog;
  std::string message = kReady;  // the left part of the status line

  PlotModel plots;
  // While the rover plot of PPK mode shows a file, the live session's points go here instead.
  bool roverPlotShown = false;
  std::vector<model::Point> livePoints;
  source::Stats stats;
  std::vector<source::Signal> signals;
  tervik::receiver::SatelliteSnapshot inventory;
  SignalScroll signalScroll;  // the C/N0 bar chart's sideways offset

  TrafficLog traffic;
  bool recordFailed = false;  // a recording failure was logged for this connection or recording
  bool ppkMode = false;
  TaskProgress progress;

  // Logs "Recording failed" once until the flag is cleared (new connection or recording).
  void logRecordingFailure(const tervik::Error& err);

  // Fit all (plan view, time range and following), with the display origin taken from the
  // points when there is none.
  void fit() { plots.fit(settings.plot); }

  // Forgets the plotted data for a new source: points, selection, display origin, statistics,
  // signals and satellites.
  void clearData();

  // While following, a refit of the plan view and the time range when the position count
  // differs from `positionsBefore`.
  void refitWhileFollowing(std::uint64_t positionsBefore);
};

}  // namespace korvex::ui
