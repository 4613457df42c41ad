// The main window's commands and periodic update without any widget: it owns what the areas
// share (WindowState), the live link and the replay control, and decides what each command does
// in each state (connecting, recording, demo data, work modes, opening and playing files) and
// what the controls show. The window (main_window.h) forwards its commands and its 100 ms tick
// here and shows the result.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/config/app_config.h"
#include "internal/source/session.h"
#include "internal/ui/app/options.h"
#include "internal/ui/app/window_state.h"
#include "internal/ui/live/live_link.h"
#include "internal/ui/plots/rover_plot.h"
#include "internal/ui/replay/replay_control.h"
#include "internal/ui/sidebar/ppk_flow.h"
#include "internal/ui/sidebar/sidebar_rules.h"
#include "internal/ui/toolbar/toolbar_rules.h"
#include "tervik/base/duration.h"
#include "tervik/base/time.h"

namespace korvex::ui {

// What the controls show; the window applies it after every command and tick.
struct ControlStates {
  ConnectionState connection = ConnectionState::Disconnected;
  std::string connectText;  // "Opening...", "Closing...", "Disconnect" or "Connect"
  bool connectEnabled = false;
  bool connectMenuEnabled = false;  // File > Connect / Disconnect
  bool connectionSettingsEnabled = false;
  bool importRoverEnabled = false;
  std::string recordText;  // "Saving...", "Stop" or "Record"
  bool recordEnabled = false;
  bool recording = false;  // the record button is shown pressed
  WorkMode workMode = WorkMode::Serial;
  bool replayShown = false;  // the replay bar replaces the record button
  bool replayPlaying = false;
  std::string playLabel;
  std::string replayProgress;
};

class Shell {
 public:
  // The window's state at start: `saved` with the command line's overrides; recordings go to
  // `projectRoot`.
  Shell(Options options, const config::AppConfig& saved, std::string projectRoot);

  WindowState& state() { return s_; }
  const WindowState& state() const { return s_; }
  const Options& options() const { return opt_; }
  const LiveLink& live() const { return live_; }
  const ReplayControl& replay() const { return replay_; }

  // A connection or a file is being opened, or a session is being closed.
  bool busy() const { return live_.opening() || live_.closing() || replay_.opening(); }

  // Connect / Disconnect; nothing in PPK mode or while busy. Connecting stops a replay.
  void toggle();
  // Demo data (n below 1: 100000); nothing in PPK mode or while busy. Disconnects and stops a
  // replay first.
  void loadDemo(std::int64_t n);
  void toggleRecording() { live_.toggleRecording(s_.ppkMode); }
  void fit() { s_.fit(); }
  void clearSelection() { s_.plots.selected.reset(); }
  void setSNRMode(bool on);
  // "Fit horizontal" keeps the latest time centred; "Fit vertical" fits the panels' values on
  // every frame and stops following.
  void toggleFitHorizontal() { s_.plots.centerLatest = !s_.plots.centerLatest; }
  void toggleFitVertical() {
    s_.plots.autoVertical = !s_.plots.autoVertical;
    s_.plots.follow = false;
  }
  // Shows or hides panel E, N or U; the last shown one stays.
  void toggleAxis(int axis) { s_.plots.toggleAxis(axis); }

  // The work-mode box's choice. A refused choice leaves the mode as it was (the window then puts
  // the box back to workMode()).
  void changeWorkMode(WorkMode mode);
  WorkMode workMode() const;
  // A raw file chosen with "Import Rover…" or the project menu: imported into its project.
  void importRover(const std::string& path) { ppk_.startRawImport(path, live_.activeRecording()); }

  // PPK mode: the project tree's work and the rover plot.
  PPKFlow& ppk() { return ppk_; }
  const PPKFlow& ppk() const { return ppk_; }
  RoverPlot& roverPlot() { return rover_; }
  const RoverPlot& roverPlot() const { return rover_; }
  const std::string& activeRecording() const { return live_.activeRecording(); }
  // The project tree's selection: the rover file of the selected item (empty for other items),
  // whether the item is a date holding a rover other than the recording, whether anything is
  // selected. In PPK mode a rover is shown in the rover plot.
  void selectTreeItem(const std::string& rover, bool roverParent, bool any);
  // The RTKLIB tool folder of the settings.
  std::string toolDirectory() const;
  // Escape: hides the rover summary when shown, else clears the selected epoch.
  void escape();

  // Replay files. The refusal for the "Open replay file..." menu before its dialog, if any.
  std::optional<std::string> pickReplayRefusal() const;
  // A file chosen in the dialog; ignored while connected or busy.
  void openFile(const std::string& path);
  // Dropped items: `localFiles` are the local files among `dropped` items.
  void dropFiles(std::span<const std::string> localFiles, std::size_t dropped);
  // Opens `path` paused at data time `target` (the offline analysis window's "show in replay").
  void openReplayAt(const std::string& path, tervik::Duration target, const std::string& talker);
  // The files an export must never replace: those the running recording writes and the open
  // replay's file.
  std::vector<std::string> filesInUse() const;
  void replayPlayPause() { replay_.playPause(); }
  void replayRestart() { replay_.restart(); }
  void replaySpeed(double speed) { replay_.setSpeed(speed); }

  // The periodic tick's non-visual steps: background results, the replay, the live session.
  // `replaySpeed` is the speed box's value.
  void tick(const tervik::Time& now, double replaySpeed);
  // The status line at `now`.
  std::string statusLine(const tervik::Time& now);
  // The live position the panel shows at `now` (empty when none or older than 5 s).
  source::LivePosition livePosition(const tervik::Time& now) const;
  ControlStates controls() const;
  SidebarContext sidebar(bool projectsTab) const;
  // -duration has passed since the start.
  bool closeDue(const tervik::Time& now) const;
  // At close: the replay stops.
  void stopReplay() { replay_.stop(tervik::Time::Now()); }
  // After the message loop: background work ends, the session closes with its final statistics.
  void finish() {
    ppk_.cancelAll();
    replay_.finish();
    live_.finish();
  }

  // The connection settings dialog is refused in PPK mode, while busy and while connected.
  bool connectionSettingsAllowed() const { return !s_.ppkMode && !busy() && !live_.connected(); }
  // Accepted connection settings: when they differ they become the window's, ending a command
  // line address override.
  void setConnection(const source::ConnectionConfig& connection);
  // Accepted plot options: an open replay and the live session get them, the display origin is
  // chosen anew from the points and the plots are fitted.
  void setPlotOptions(const model::PlotOptions& options);
  // The live session for the dialogs that act on it; none.
  std::shared_ptr<source::Session> liveSession() const { return live_.session(); }
  std::optional<model::Geodetic> latestPosition() const { return live_.latestPosition(); }

  // The configuration as the window has it now.
  config::AppConfig appConfig() const { return currentAppConfig(s_.settings, s_.plots); }
  // After a successful save.
  void saved(const config::AppConfig& next) { s_.settings.saved = next; }

 private:
  Options opt_;
  tervik::Time started_;
  WindowState s_;
  // Declared after the state they report into, so they end first.
  LiveLink live_{s_};
  ReplayControl replay_{s_};
  RoverPlot rover_{s_};
  PPKFlow ppk_{s_, rover_};
  std::string selectedRover_;  // the project tree's selection
  bool roverParentSelected_ = false;
  bool treeSelection_ = false;
};

}  // namespace korvex::ui
